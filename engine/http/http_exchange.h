#pragma once

// One HTTP request over libcurl and what came back, for every alarm method that speaks HTTP.

#include <cstddef>
#include <stop_token>
#include <string>

#include "engine/http/http_request.h"

namespace trevalon {

enum class HttpExchangeFailure {
    None,             // a final response was read; its status decides
    SocketError,      // name not resolved, connection refused, reset or unreachable
    ConnectTimedOut,  // the connection attempt timed out
    Other,            // anything else (TLS, read time-out, cancelled); see the message
};

// How much of a response body is kept for showing it.
inline constexpr std::size_t kKeptBodyLimit = 64 * 1024;

struct HttpExchangeResult {
    HttpExchangeFailure failure = HttpExchangeFailure::None;
    long status = 0;         // of the last response received; 0 when none came
    std::string statusLine;  // of the last response, without its line end
    std::string message;     // why the exchange failed
    std::string body;        // of the last response, its first kKeptBodyLimit bytes
};

// Sends `request` and reads the answer, following up to request.maxRedirects redirects. Once
// connected, the exchange ends when the peer sends nothing for the read time-out; at any time,
// when a stop is requested on `stop` (failure Other, message "Cancelled."). Never raises.
HttpExchangeResult ExchangeHttp(const HttpRequest& request, std::stop_token stop = {});

}  // namespace trevalon
