/*
 * Appends bytes to a file by opening it for appending, writing until every byte is out, and
 * closing it, returning 0 or an errno value.
 */
#include "platform/file_append.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace trevalon::platform {

int OpenForAppending(const std::string& path) {
    // Logs and received messages are the service's and its group's to read, nobody else's.
    return open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
}

int WriteAll(int fd, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return errno;
        }
        // A partial write moves the offset on; for example, 10 bytes written of 25 leaves 15 for
        // the next pass.
        written += static_cast<std::size_t>(count);
    }
    return 0;
}

int AppendToFile(const std::string& path, std::string_view bytes) {
    const int fd = OpenForAppending(path);
    if (fd < 0) {
        return errno;
    }
    const int error = WriteAll(fd, bytes);
    if (error != 0) {
        // On a write error the write's errno is returned, not the close's.
        close(fd);
        return error;
    }
    return close(fd) == 0 ? 0 : errno;
}

}  // namespace trevalon::platform
