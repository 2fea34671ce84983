/*
 * Runs a helper Python script as a child process and reads a line protocol from its standard
 * output to learn which webhook requests it received. The constructor starts the script, waits up
 * to 20 s for a "PORT n" line and builds the base URL from that port. For each request,
 * NextRequest reads a "REQUEST method path validity hexbody" line, then header lines up to an END
 * line. Both the constructor and NextRequest read through ReadLine's shared buffer. The destructor
 * stops the child and deletes its temporary folder.
 */
#include "tests/engine/webhook/webhook_test_peer.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace trevalon::testing {
namespace {

// Turns each pair of hex digits into one byte. A trailing odd digit is dropped, and a pair that is
// not hex makes std::stoi throw.
std::string FromHex(std::string_view hex) {
    std::string bytes;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(at, 2)), nullptr, 16)));
    }
    return bytes;
}

// Splits at every single space and keeps empty words, so "a  b" gives a, an empty word and b, and
// an empty line gives one empty word.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::size_t from = 0;
    while (from <= line.size()) {
        const std::size_t blank = std::min(line.find(' ', from), line.size());
        words.push_back(line.substr(from, blank - from));
        from = blank + 1;
    }
    return words;
}

}  // namespace

std::optional<std::string> ReceivedWebhook::Header(std::string_view name) const {
    for (const std::string& header : headers) {
        const std::size_t colon = header.find(':');
        // A header matches when its colon sits right after a name of the same length, compared
        // without case. Its value starts two characters past the colon, or is empty if the header
        // ends before that.
        if (colon == name.size() &&
            std::equal(name.begin(), name.end(), header.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            return header.substr(std::min(colon + 2, header.size()));
        }
    }
    return std::nullopt;
}

WebhookTestPeer::WebhookTestPeer(bool tls, bool quiet) {
    char folder[] = "/tmp/trevalon_webhook_XXXXXX";
    // The folder receives the TLS files the script is pointed at. If the folder or the pipe cannot
    // be made, no child is started.
    folder_ = mkdtemp(folder) != nullptr ? folder : "";
    int pipeEnds[2];
    // The pipe is close-on-exec, so the script inherits only the standard output that dup2 makes
    // from the write end.
    if (folder_.empty() || pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return;
    }
    std::vector<std::string> command = {"python3", TREVALON_WEBHOOK_PEER_SCRIPT};
    if (tls) {
        command.insert(command.end(), {"--tls", folder_});
    }
    if (quiet) {
        command.emplace_back("--quiet");
    }
    pid_ = fork();
    if (pid_ == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        std::vector<char*> arguments;
        for (std::string& part : command) {
            arguments.push_back(part.data());
        }
        arguments.push_back(nullptr);
        execvp(arguments[0], arguments.data());
        // Exit code 127 is used when the script cannot be started.
        _exit(127);
    }
    // The parent closes its copy of the write end so that a read sees end of file once the child
    // exits.
    close(pipeEnds[1]);
    output_ = pipeEnds[0];
    // Without a "PORT " line within 20 s, port_ and baseUrl_ are never set.
    if (const auto line = ReadLine(std::chrono::seconds(20)); line && line->starts_with("PORT ")) {
        port_ = std::atoi(line->c_str() + 5);
        baseUrl_ = std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
    }
}

WebhookTestPeer::~WebhookTestPeer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) {
        close(output_);
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

std::optional<std::string> WebhookTestPeer::ReadLine(std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // Reads chunks into pending_ until it holds a full line. Bytes after the newline stay in
    // pending_ for the next call.
    while (pending_.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd wanted{output_, POLLIN, 0};
        // Gives up when the deadline has passed or poll times out or fails; end of file and read
        // errors are handled just below.
        if (left.count() <= 0 || poll(&wanted, 1, static_cast<int>(left.count())) <= 0) {
            return std::nullopt;
        }
        char chunk[4096];
        const ssize_t count = read(output_, chunk, sizeof chunk);
        if (count <= 0) {
            return std::nullopt;
        }
        pending_.append(chunk, static_cast<std::size_t>(count));
    }
    const std::size_t end = pending_.find('\n');
    std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    return line;
}

std::optional<ReceivedWebhook> WebhookTestPeer::NextRequest(std::chrono::milliseconds patience) {
    const auto first = ReadLine(patience);
    if (!first || !first->starts_with("REQUEST ")) {
        return std::nullopt;
    }
    const std::vector<std::string> words = Words(*first);
    if (words.size() < 5) {
        return std::nullopt;
    }
    ReceivedWebhook request;
    request.method = words[1];
    request.path = words[2];
    request.validJson = words[3] == "VALID";
    request.body = FromHex(words[4]);
    while (const auto line = ReadLine(patience)) {
        if (*line == "END") {
            return request;
        }
        // Each header line carries a seven-character prefix before the header text. Running out of
        // lines before END yields no request.
        request.headers.push_back(line->substr(7));
    }
    return std::nullopt;
}

}  // namespace trevalon::testing
