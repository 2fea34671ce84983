#include "tests/support/status_client.h"

#include <sstream>

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/loopback_ports.h"

namespace trevalon::testing {

namespace {

// GET, or POST of `form` when it is set.
StatusAnswer Request(std::uint16_t port, const std::string& path, const std::string& token,
                     const std::string& caFile, const std::string* form) {
    // answer.status stays 0 when the transfer fails, because the code is read only after
    // curl_easy_perform succeeds.
    StatusAnswer answer;
    CURL* curl = curl_easy_init();
    // Setting POSTFIELDS makes libcurl send a POST with this body; without it the request is a
    // GET.
    if (form != nullptr) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form->c_str());
    }
    const std::string url = std::string(caFile.empty() ? "http" : "https") +
                            "://127.0.0.1:" + std::to_string(port) + path;
    if (!caFile.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
        // The test certificates name a host, not the loopback address.
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    // With no token the list stays null, and a null HTTPHEADER list adds no custom headers.
    curl_slist* headers = nullptr;
    if (!token.empty()) {
        headers = curl_slist_append(headers, ("Authorization: Bearer " + token).c_str());
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION,
        +[](char* data, std::size_t size, std::size_t count, void* body) {
            static_cast<std::string*>(body)->append(data, size * count);
            return size * count;
        });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    if (curl_easy_perform(curl) == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    }
    // The header list is freed only after the transfer, since libcurl reads it during
    // curl_easy_perform.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return answer;
}

}  // namespace

StatusAnswer StatusGet(std::uint16_t port, const std::string& path, const std::string& token,
                       const std::string& caFile) {
    return Request(port, path, token, caFile, nullptr);
}

StatusAnswer StatusPost(std::uint16_t port, const std::string& path, const std::string& form) {
    return Request(port, path, "", "", &form);
}

double MetricSample(const std::string& metrics, const std::string& sample) {
    std::istringstream lines(metrics);
    for (std::string line; std::getline(lines, line);) {
        // rfind at position 0 tests for a prefix only, and the trailing space stops "up" from
        // matching "up_total 3"; for "up" and the line "up 1" it returns stod("1") = 1.
        if (line.rfind(sample + " ", 0) == 0) {
            return std::stod(line.substr(sample.size() + 1));
        }
    }
    return -1;
}

std::string RawExchange(std::uint16_t port, const std::string& request) {
    const int peer = ConnectLoopback(port);
    // MSG_NOSIGNAL makes a write to an already closed connection return an error instead of
    // raising SIGPIPE.
    send(peer, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    // Loops until recv returns 0 on the server's close or a negative value on an error, so this
    // blocks until the server ends the connection.
    for (ssize_t got; (got = recv(peer, buffer, sizeof buffer, 0)) > 0;) {
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    close(peer);
    return answer;
}

}  // namespace trevalon::testing
