#pragma once

// The status endpoint's HTTP server: libmicrohttpd on its own thread, GET only (but for the
// incidents' acknowledgement links, which take a small form by POST), with bounded connections,
// an idle time-out, a small request size, optional TLS and an optional bearer token.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct MHD_Daemon;
struct MHD_Connection;

namespace trevalon {

struct StatusHttpSettings {
    std::string address = "127.0.0.1";
    std::uint16_t port = 0;
    // PEM texts; both empty: plain HTTP.
    std::string certificatePem;
    std::string keyPem;
    std::string token;
    unsigned maxConnections = 16;
    unsigned timeoutSeconds = 10;
    // Whether /incident/<id>/ack is answered.
    bool incidentLinks = false;

    bool operator==(const StatusHttpSettings&) const = default;
};

struct StatusReply {
    unsigned status = 200;
    std::string contentType;
    std::string body;
};

// A request of an incident's acknowledgement link: a GET shows, a POST acts.
struct LinkRequest {
    std::string_view path;
    bool post = false;
    // The query's or the form's "t".
    std::string token;
    // The form's "action".
    std::string action;
};

class StatusHttpServer {
  public:
    // Bytes a request's line and headers may take; more is refused.
    static constexpr std::size_t kRequestMemory = 16 * 1024;
    // Bytes a link's form may take; more is refused before it is read.
    static constexpr std::size_t kFormBytes = 4096;

    // `pages` answers a path, `links` a link's request; they run on the server's thread, or on
    // none after Stop.
    using Pages = std::function<StatusReply(std::string_view path)>;
    using Links = std::function<StatusReply(const LinkRequest& request)>;

    explicit StatusHttpServer(Pages pages, Links links = {});
    ~StatusHttpServer();
    StatusHttpServer(const StatusHttpServer&) = delete;
    StatusHttpServer& operator=(const StatusHttpServer&) = delete;

    // Binds and starts answering; a running server is stopped first. Raises std::runtime_error
    // when the address is not one or the server does not start.
    void Start(const StatusHttpSettings& settings);
    // Closes the connections and joins the server's thread.
    void Stop();
    bool Running() const { return daemon_ != nullptr; }
    std::uint16_t Port() const { return port_.load(); }

    // Answers one request on the server's thread: the token first, then the method, then the
    // page.
    StatusReply Reply(MHD_Connection* connection, std::string_view url, std::string_view method);
    // Whether `url` is a link's, which the bearer token does not guard.
    bool LinkUrl(std::string_view url) const;
    StatusReply LinkReply(const LinkRequest& request) { return links_(request); }

  private:
    Pages pages_;
    Links links_;
    // Kept while the server runs: libmicrohttpd reads the PEM texts from here.
    StatusHttpSettings settings_;
    MHD_Daemon* daemon_ = nullptr;
    std::atomic<std::uint16_t> port_{0};
};

}  // namespace trevalon
