/*
 * Gives the link key kept at a path. The exclusive create either wins, and fills the new file with
 * 32 random bytes from OpenSSL, or finds the file already there and reads it back, accepting
 * exactly 32 bytes. Every failure raises std::runtime_error naming the path and, for failed system
 * calls, errno's text.
 */
#include "engine/status/incident_link_key.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <openssl/rand.h>

namespace trevalon {
namespace {

constexpr std::size_t kKeyBytes = 32;

// Reads errno as it stands, so it must run right after the failing call; the message reads "cannot
// read <path>: <reason>".
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
    throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

// The whole of `bytes`, or false.
bool WriteAll(int file, const unsigned char* bytes, std::size_t size) {
    // A short write only moves the pointer on and writes the rest; EINTR retries, and a return of
    // 0 ends the loop with false rather than spinning.
    while (size > 0) {
        const ssize_t written = write(file, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

std::string ReadKey(const std::string& path) {
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        Fail("cannot read", path);
    }
    // One byte more than a key, to tell a longer file.
    std::string key(kKeyBytes + 1, '\0');
    std::size_t got = 0;
    while (got < key.size()) {
        const ssize_t part = read(file, key.data() + got, key.size() - got);
        if (part < 0 && errno == EINTR) {
            continue;
        }
        if (part < 0) {
            close(file);
            Fail("cannot read", path);
        }
        if (part == 0) {
            break;
        }
        got += static_cast<std::size_t>(part);
    }
    close(file);
    // A 31-byte file stops at got 31 and a 40-byte one fills all 33 places, so both end here; the
    // message holds the path, never the bytes.
    if (got != kKeyBytes) {
        throw std::runtime_error(path + " is not a key of 32 bytes");
    }
    key.resize(kKeyBytes);
    return key;
}

}  // namespace

std::string LoadOrCreateLinkKey(const std::string& path) {
    // O_EXCL makes testing and creating one step, so two starts never both write a key; EEXIST
    // means there is one to read.
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file < 0) {
        if (errno == EEXIST) {
            return ReadKey(path);
        }
        Fail("cannot create", path);
    }
    unsigned char key[kKeyBytes];
    const bool made =
        RAND_bytes(key, sizeof key) == 1 && WriteAll(file, key, sizeof key) && fsync(file) == 0;
    close(file);
    if (!made) {
        // A failed fill removes the file, so the next call makes a new key instead of finding a
        // short one.
        unlink(path.c_str());
        throw std::runtime_error("cannot make the key in " + path);
    }
    return std::string(reinterpret_cast<const char*>(key), sizeof key);
}

}  // namespace trevalon
