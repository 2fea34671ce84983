#pragma once

// A real webhook receiver for tests: the Python server beside this file, over HTTP or HTTPS
// with a certificate of its own, telling every request it received byte for byte.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace trevalon::testing {

struct ReceivedWebhook {
    std::string method;
    std::string path;
    bool validJson = false;  // the body parsed as JSON in the receiver
    std::string body;
    std::vector<std::string> headers;  // "Name: value" as the receiver read them

    // The value of the first header called `name` (any letter case).
    std::optional<std::string> Header(std::string_view name) const;
};

class WebhookTestPeer {
  public:
    // With `tls`, serves HTTPS with a self-signed certificate for 127.0.0.1. A `quiet` one
    // tells of no request, so that NextRequest finds none.
    explicit WebhookTestPeer(bool tls, bool quiet = false);
    ~WebhookTestPeer();
    WebhookTestPeer(const WebhookTestPeer&) = delete;
    WebhookTestPeer& operator=(const WebhookTestPeer&) = delete;

    // "http://127.0.0.1:<port>" or "https://..."; empty when the receiver did not start.
    const std::string& BaseUrl() const { return baseUrl_; }
    int Port() const { return port_; }
    // The receiver's certificate, which is its own authority.
    std::string CaFile() const { return folder_ + "/cert.pem"; }
    // The next request the receiver told of; none when none came within `patience`.
    std::optional<ReceivedWebhook> NextRequest(
        std::chrono::milliseconds patience = std::chrono::seconds(10));

  private:
    std::optional<std::string> ReadLine(std::chrono::milliseconds patience);

    std::string folder_;
    std::string baseUrl_;
    int port_ = 0;
    int output_ = -1;
    pid_t pid_ = -1;
    std::string pending_;
};

}  // namespace trevalon::testing
