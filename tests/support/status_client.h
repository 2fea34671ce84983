#pragma once

// A client of the status endpoint for tests: one GET or form POST over libcurl, a raw exchange,
// and a sample out of the metrics text.

#include <cstdint>
#include <string>

namespace trevalon::testing {

struct StatusAnswer {
    long status = 0;  // 0: no answer
    std::string body;
};

// GET http://127.0.0.1:<port><path>, with "Authorization: Bearer <token>" unless it is empty;
// with `caFile`, https, the server's certificate checked against it.
StatusAnswer StatusGet(std::uint16_t port, const std::string& path, const std::string& token = "",
                       const std::string& caFile = "");

// POST http://127.0.0.1:<port><path> with `form` as application/x-www-form-urlencoded.
StatusAnswer StatusPost(std::uint16_t port, const std::string& path, const std::string& form);

// Sends `request` as it is on a new loopback connection and returns all the server sent until it
// closed: for requests no client library would make.
std::string RawExchange(std::uint16_t port, const std::string& request);

// The value of a sample, named as the text names it ("name{labels}"); -1 when it is missing.
double MetricSample(const std::string& metrics, const std::string& sample);

}  // namespace trevalon::testing
