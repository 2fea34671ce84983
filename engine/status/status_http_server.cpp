#include "engine/status/status_http_server.h"

#include <stdexcept>

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>

namespace trevalon {
namespace {

StatusReply Json(unsigned status, std::string body) {
    return StatusReply{status, "application/json", std::move(body) + "\n"};
}

// Takes as long for every wrong token as for the right one, so its bytes cannot be guessed one
// by one from the time an answer takes.
bool SameInConstantTime(std::string_view given, std::string_view expected) {
    unsigned char difference = given.size() == expected.size() ? 0 : 1;
    for (std::size_t at = 0; at < expected.size(); ++at) {
        const char mine = at < given.size() ? given[at] : 0;
        difference |= static_cast<unsigned char>(mine ^ expected[at]);
    }
    return difference == 0;
}

MHD_Result Answer(void* self, MHD_Connection* connection, const char* url, const char* method,
                  const char*, const char*, std::size_t*, void**) {
    StatusReply reply = static_cast<StatusHttpServer*>(self)->Reply(connection, url, method);
    MHD_Response* response = MHD_create_response_from_buffer(reply.body.size(), reply.body.data(),
                                                             MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) {
        return MHD_NO;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.contentType.c_str());
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    if (reply.status == MHD_HTTP_UNAUTHORIZED) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_WWW_AUTHENTICATE, "Bearer");
    }
    if (reply.status == MHD_HTTP_METHOD_NOT_ALLOWED) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
    }
    const MHD_Result queued = MHD_queue_response(connection, reply.status, response);
    MHD_destroy_response(response);
    return queued;
}

}  // namespace

StatusHttpServer::StatusHttpServer(Pages pages) : pages_(std::move(pages)) {}

StatusHttpServer::~StatusHttpServer() {
    Stop();
}

void StatusHttpServer::Start(const StatusHttpSettings& settings) {
    Stop();
    settings_ = settings;
    sockaddr_storage address{};
    unsigned flags = MHD_USE_AUTO_INTERNAL_THREAD;
    auto* ipv4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* ipv6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (inet_pton(AF_INET, settings.address.c_str(), &ipv4->sin_addr) == 1) {
        ipv4->sin_family = AF_INET;
        ipv4->sin_port = htons(settings.port);
    } else if (inet_pton(AF_INET6, settings.address.c_str(), &ipv6->sin6_addr) == 1) {
        ipv6->sin6_family = AF_INET6;
        ipv6->sin6_port = htons(settings.port);
        flags |= MHD_USE_IPv6;
    } else {
        throw std::runtime_error("'" + settings.address + "' is not an IP address");
    }
    const bool tls = !settings_.certificatePem.empty() || !settings_.keyPem.empty();
    if (tls) {
        flags |= MHD_USE_TLS;
    }
    // Options after the first MHD_OPTION_END are not read: plain HTTP stops before the PEM texts.
    daemon_ = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &Answer, this, MHD_OPTION_SOCK_ADDR, &address,
        MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(settings_.maxConnections),
        MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(settings_.timeoutSeconds),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, kRequestMemory,
        tls ? MHD_OPTION_HTTPS_MEM_KEY : MHD_OPTION_END, settings_.keyPem.c_str(),
        MHD_OPTION_HTTPS_MEM_CERT, settings_.certificatePem.c_str(), MHD_OPTION_END);
    if (daemon_ == nullptr) {
        throw std::runtime_error(tls ? "the HTTPS server does not start; are the certificate and "
                                       "key files PEM and a pair?"
                                     : "the HTTP server does not start; is the port in use?");
    }
    const MHD_DaemonInfo* bound = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    port_ = bound != nullptr ? bound->port : settings.port;
}

void StatusHttpServer::Stop() {
    if (daemon_ != nullptr) {
        MHD_stop_daemon(daemon_);
        daemon_ = nullptr;
        port_ = 0;
    }
}

StatusReply StatusHttpServer::Reply(MHD_Connection* connection, std::string_view url,
                                    std::string_view method) {
    if (!settings_.token.empty()) {
        const char* authorization =
            MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_AUTHORIZATION);
        const std::string expected = "Bearer " + settings_.token;
        if (authorization == nullptr || !SameInConstantTime(authorization, expected)) {
            return Json(MHD_HTTP_UNAUTHORIZED, R"({"status":"unauthorized"})");
        }
    }
    if (method != MHD_HTTP_METHOD_GET && method != MHD_HTTP_METHOD_HEAD) {
        return Json(MHD_HTTP_METHOD_NOT_ALLOWED, R"({"status":"method not allowed"})");
    }
    StatusReply reply = pages_(url);
    if (reply.contentType.empty()) {
        return Json(MHD_HTTP_NOT_FOUND, R"({"status":"not found"})");
    }
    return reply;
}

}  // namespace trevalon
