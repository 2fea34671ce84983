#pragma once

// One HTTP request as the alarm methods send it: what goes out and how long it may take.

#include <string>
#include <vector>

namespace trevalon {

enum class HttpVerb { Get, Post, Put };

// An HTTP proxy; none when the host is empty or the port 0.
struct HttpProxy {
    std::string host;
    int port = 0;
    // Sent only once the proxy asks for them.
    std::string username;
    std::string password;

    bool Used() const { return !host.empty() && port != 0; }
};

struct HttpRequest {
    HttpVerb verb = HttpVerb::Get;
    std::string url;  // "http://" or "https://"
    // When not 0, replaces the scheme's default port of the first URL; a redirect goes to the
    // port its Location names.
    int port = 0;
    // Complete header lines beside libcurl's own; "Name:" removes one of those.
    std::vector<std::string> headerLines;
    std::string body;  // Post and Put only
    std::string userAgent;
    std::string referer;   // none when empty
    int maxRedirects = 0;  // 0: a redirect is the answer
    // 0 or less: libcurl's own limit for the connection attempt.
    int connectTimeoutMs = 0;
    // Once connected, how long the peer may send nothing; 0 or less: 5000.
    int readTimeoutMs = 0;
    // Basic authentication whenever either is not empty.
    std::string username;
    std::string password;
    HttpProxy proxy;
    bool verifyTls = true;
    std::string caFile;  // empty: the system's authorities
    // The calling thread's connection to the peer stays open for its next request.
    bool keepConnection = false;
};

}  // namespace trevalon
