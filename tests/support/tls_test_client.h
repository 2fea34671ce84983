#pragma once

// A TLS client on loopback for tests and benchmarks, with a client certificate when given. It
// does not check the server's certificate; it only reports the name it carries.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

struct ssl_ctx_st;
struct ssl_st;

namespace trevalon::testing {

class TlsTestClient {
  public:
    TlsTestClient(std::uint16_t port, const std::string& certificate = "",
                  const std::string& key = "");
    ~TlsTestClient();
    TlsTestClient(const TlsTestClient&) = delete;
    TlsTestClient& operator=(const TlsTestClient&) = delete;

    // The handshake completed on the client's side; with TLS 1.3 the server may still refuse
    // the client's certificate afterwards.
    bool Connected() const { return connected_; }
    bool Send(std::string_view bytes);
    // Whether the server ended the connection, with an alert or a close, within `timeout`.
    bool ClosedByServer(std::chrono::milliseconds timeout);
    // The subject CN of the server's certificate.
    std::string ServerName() const;

  private:
    int fd_ = -1;
    ssl_ctx_st* context_ = nullptr;
    ssl_st* ssl_ = nullptr;
    bool connected_ = false;
};

}  // namespace trevalon::testing
