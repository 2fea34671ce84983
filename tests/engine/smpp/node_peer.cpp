/*
 * Starts the node SMSC script as a child process and talks to it over two pipes with a line
 * protocol. Commands go to its stdin as tab-separated, percent-encoded fields, and it reports
 * events on its stdout as a name followed by tab-separated key=value fields. The constructor reads
 * the LISTENING line to learn the port, and Next parses each later line through ReadLine. pending_
 * carries bytes read past a newline from one call to the next, and the destructor ends the child
 * by closing its stdin.
 */
#include "tests/engine/smpp/node_peer.h"

#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace trevalon::testing {

namespace {

// Turns each %XX into the byte with that hex value, so "a%2Fb" becomes "a/b"; a '%' with fewer
// than two characters after it is copied as it is.
std::string UriDecoded(const std::string& text) {
    std::string decoded;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '%' && index + 2 < text.size()) {
            decoded.push_back(static_cast<char>(std::stoi(text.substr(index + 1, 2), nullptr, 16)));
            index += 2;
        } else {
            decoded.push_back(text[index]);
        }
    }
    return decoded;
}

// Keeps letters, digits, '-', '_' and '.' and writes every other byte as %XX, so "a b" becomes
// "a%20b"; tabs and newlines therefore never split a line of the protocol.
std::string UriEncoded(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char character : text) {
        const auto octet = static_cast<unsigned char>(character);
        if (std::isalnum(octet) != 0 || octet == '-' || octet == '_' || octet == '.') {
            encoded.push_back(character);
        } else {
            encoded += {'%', kHex[octet >> 4], kHex[octet & 0x0F]};
        }
    }
    return encoded;
}

}  // namespace

NodeSmsc::NodeSmsc(const std::string& systemId, const std::string& password,
                   std::chrono::seconds lifetime) {
    const std::filesystem::path folder = TREVALON_SMPP_PEER_DIR;
    if (!std::filesystem::exists(folder / "node_modules" / "smpp")) {
        ADD_FAILURE() << "the SMPP peer is not installed in " << folder
                      << ": run scripts/install-test-peers.sh";
        return;
    }
    int toPeer[2];
    int fromPeer[2];
    // O_CLOEXEC keeps these ends out of the child except where dup2 puts them on its stdin and
    // stdout, so the child holds no spare write end that would stop its stdin reaching end of
    // file.
    if (::pipe2(toPeer, O_CLOEXEC) != 0 || ::pipe2(fromPeer, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot make pipes";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toPeer[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromPeer[1], STDOUT_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const std::string script = (folder / "smsc.js").string();
    std::string seconds = std::to_string(lifetime.count());
    char* arguments[] = {const_cast<char*>("node"),
                         const_cast<char*>(script.c_str()),
                         const_cast<char*>(systemId.c_str()),
                         const_cast<char*>(password.c_str()),
                         seconds.data(),
                         nullptr};
    const int spawned = posix_spawnp(&pid_, "node", &actions, nullptr, arguments, environ);
    // This process closes the child's ends, so closing input_ gives the peer end of file and the
    // peer exiting gives ReadLine end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(toPeer[0]);
    ::close(fromPeer[1]);
    input_ = toPeer[1];
    output_ = fromPeer[0];
    if (spawned != 0) {
        pid_ = -1;
        ADD_FAILURE() << "cannot start node: error " << spawned
                      << "; run scripts/install-test-peers.sh";
        return;
    }
    // Waits up to 20 s for the first line; on any failure port_ stays 0 and Started() is false.
    const std::string line = ReadLine(20000);
    if (line.rfind("LISTENING ", 0) != 0) {
        ADD_FAILURE() << "the SMPP peer did not start: '" << line << "'";
        return;
    }
    // The port follows the 10-character "LISTENING " prefix, so "LISTENING 40123" gives 40123.
    port_ = std::stoi(line.substr(10));
}

NodeSmsc::~NodeSmsc() {
    if (input_ >= 0) {
        ::close(input_);
    }
    if (pid_ > 0) {
        // Closing its input ends the peer; a peer that does not end is killed.
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Polls every 20 ms for up to 5 s, then kills and reaps the child.
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            ::poll(nullptr, 0, 20);
        }
    }
    // The read end stays open until the child is gone, so the peer's last writes still have a
    // reader.
    if (output_ >= 0) {
        ::close(output_);
    }
}

// Returns whole lines from pending_ before reading more; the deadline covers the whole call, and
// an empty string means timeout, end of file or a read error.
std::string NodeSmsc::ReadLine(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd wait{output_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0) {
            return {};
        }
        char chunk[4096];
        const auto received = ::read(output_, chunk, sizeof chunk);
        if (received <= 0) {
            return {};
        }
        pending_.append(chunk, static_cast<std::size_t>(received));
    }
}

// "BIND_REFUSED\tpassword=wrong" gives Name "BIND_REFUSED" and Fields {password: wrong}; a timeout
// or a peer that never started gives an empty event.
PeerEvent NodeSmsc::Next(int timeoutMs) {
    PeerEvent event;
    if (output_ < 0) {
        return event;
    }
    std::istringstream line(ReadLine(timeoutMs));
    std::getline(line, event.Name, '\t');
    std::string field;
    while (std::getline(line, field, '\t')) {
        const std::size_t equals = field.find('=');
        event.Fields[field.substr(0, equals)] = UriDecoded(field.substr(equals + 1));
    }
    return event;
}

void NodeSmsc::Deliver(const std::string& sourceAddr, int esmClass, const std::string& text) {
    Command("DELIVER\t" + UriEncoded(sourceAddr) + "\t" + std::to_string(esmClass) + "\t" +
            UriEncoded(text));
}

void NodeSmsc::DropReceiver() {
    Command("DROP");
}

// ASSERT_EQ returns from this function on a short or failed write and fails the test.
void NodeSmsc::Command(const std::string& line) {
    const std::string written = line + "\n";
    ASSERT_EQ(::write(input_, written.data(), written.size()),
              static_cast<ssize_t>(written.size()));
}

}  // namespace trevalon::testing
