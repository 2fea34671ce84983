/*
 * Stands between libmicrohttpd's callbacks and a StatusHttpServer. Answer sends link URLs to the
 * form and query handling, and every other URL to Reply, which checks the bearer token, then the
 * method, then asks the pages callback. A link's POST spans several calls for one request: a
 * LinkForm lives in the request's state pointer between them, and FormDone deletes it when the
 * request ends. Start keeps the settings in the object because the daemon reads the PEM texts from
 * them while it runs.
 */
#include "engine/status/status_http_server.h"

#include <charconv>
#include <memory>
#include <stdexcept>

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>

namespace trevalon {
namespace {

// Json and Text both end the body with a newline.
StatusReply Json(unsigned status, std::string body) {
    return StatusReply{status, "application/json", std::move(body) + "\n"};
}

// Takes as long for every wrong token as for the right one, so its bytes cannot be guessed one
// by one from the time an answer takes.
bool SameInConstantTime(std::string_view given, std::string_view expected) {
    // The loop runs over the expected length whatever comes in, so the time tells nothing of where
    // a difference lies; a size mismatch stays as a set bit, and missing given bytes compare as 0,
    // so "Bearer ab" against "Bearer abc" still fails.
    unsigned char difference = given.size() == expected.size() ? 0 : 1;
    for (std::size_t at = 0; at < expected.size(); ++at) {
        const char mine = at < given.size() ? given[at] : 0;
        difference |= static_cast<unsigned char>(mine ^ expected[at]);
    }
    return difference == 0;
}

constexpr std::string_view kLinkPrefix = "/incident/";

StatusReply Text(unsigned status, std::string body) {
    return StatusReply{status, "text/plain; charset=utf-8", std::move(body) + "\n"};
}

// A link's form as it comes in, the fields filled by libmicrohttpd's post processor.
struct LinkForm {
    // Owned by the form; the destructor frees it with the form.
    MHD_PostProcessor* processor = nullptr;
    std::string token;
    std::string action;
    // Set once the post processor refuses a piece; the rest of the body is still taken in, and
    // dropped.
    bool broken = false;

    ~LinkForm() {
        if (processor != nullptr) {
            MHD_destroy_post_processor(processor);
        }
    }
};

MHD_Result FormField(void* form, MHD_ValueKind, const char* key, const char*, const char*,
                     const char*, const char* data, std::uint64_t offset, std::size_t size) {
    LinkForm& fields = *static_cast<LinkForm*>(form);
    const std::string_view name(key);
    // Only "t" and "action" are kept; pieces of any other field are passed over.
    std::string* field = name == "t" ? &fields.token : name == "action" ? &fields.action : nullptr;
    if (field == nullptr || size == 0) {
        return MHD_YES;
    }
    // Pieces must come in order: a field whose offset is not what it holds so far, such as a
    // second "t" starting again at 0, fails the form, as does a field that would pass kFormBytes.
    if (field->size() != offset || offset + size > StatusHttpServer::kFormBytes) {
        return MHD_NO;
    }
    field->append(data, size);
    return MHD_YES;
}

void FormDone(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
    // Registered for every request; non-link requests leave the state null, and deleting null does
    // nothing.
    delete static_cast<LinkForm*>(*state);
    *state = nullptr;
}

MHD_Result Send(MHD_Connection* connection, const StatusReply& reply, bool link) {
    // MHD_RESPMEM_MUST_COPY lets the reply, often a temporary, go away once this returns.
    MHD_Response* response = MHD_create_response_from_buffer(
        reply.body.size(), const_cast<char*>(reply.body.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) {
        return MHD_NO;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.contentType.c_str());
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    if (reply.status == MHD_HTTP_UNAUTHORIZED) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_WWW_AUTHENTICATE, "Bearer");
    }
    if (reply.status == MHD_HTTP_METHOD_NOT_ALLOWED) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW,
                                link ? "GET, HEAD, POST" : "GET, HEAD");
    }
    if (link) {
        // The token stays out of other sites' logs, and the page out of their frames.
        MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
        MHD_add_response_header(response, "X-Frame-Options", "DENY");
        MHD_add_response_header(response, "Content-Security-Policy",
                                "default-src 'none'; style-src 'unsafe-inline'; "
                                "form-action 'self'");
    }
    const MHD_Result queued = MHD_queue_response(connection, reply.status, response);
    // This drops only this function's reference; the queued response stays with the connection
    // until it is sent.
    MHD_destroy_response(response);
    return queued;
}

// A link's POST: the form's length is checked before any of it is read, then the form is taken
// in pieces as they come, then answered.
MHD_Result TakeForm(StatusHttpServer& server, MHD_Connection* connection, const char* url,
                    const char* upload, std::size_t* uploadSize, void** state) {
    auto* form = static_cast<LinkForm*>(*state);
    // The first call for a request carries only the headers; returning MHD_YES without a response
    // asks for the body, and each refusal here answers before any body byte is read.
    if (form == nullptr) {
        const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                         MHD_HTTP_HEADER_CONTENT_LENGTH);
        if (length == nullptr) {
            return Send(connection, Text(MHD_HTTP_LENGTH_REQUIRED, "Length required."), true);
        }
        std::size_t bytes = 0;
        const std::string_view text(length);
        // The whole header must be digits: "12abc" is refused as too large, like any value above
        // kFormBytes.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
        if (error != std::errc() || end != text.data() + text.size() ||
            bytes > StatusHttpServer::kFormBytes) {
            return Send(connection, Text(MHD_HTTP_CONTENT_TOO_LARGE, "Too large."), true);
        }
        auto made = std::make_unique<LinkForm>();
        made->processor = MHD_create_post_processor(connection, 1024, &FormField, made.get());
        if (made->processor == nullptr) {
            return Send(connection, Text(MHD_HTTP_BAD_REQUEST, "Not a form."), true);
        }
        *state = made.release();
        return MHD_YES;
    }
    // The body bytes of each call are marked as consumed by zeroing the size, even after the form
    // broke, so the upload can run to its end.
    if (*uploadSize != 0) {
        if (!form->broken && MHD_post_process(form->processor, upload, *uploadSize) != MHD_YES) {
            form->broken = true;
        }
        *uploadSize = 0;
        return MHD_YES;
    }
    // A call with no body bytes ends the upload; only then is the form answered.
    if (form->broken) {
        return Send(connection, Text(MHD_HTTP_BAD_REQUEST, "Not a form."), true);
    }
    return Send(connection, server.LinkReply(LinkRequest{url, true, form->token, form->action}),
                true);
}

MHD_Result Answer(void* self, MHD_Connection* connection, const char* url, const char* method,
                  const char*, const char* upload, std::size_t* uploadSize, void** state) {
    auto& server = *static_cast<StatusHttpServer*>(self);
    const std::string_view verb(method);
    // Non-link URLs, including /incident/ paths while links are off, go through the bearer token
    // check.
    if (!server.LinkUrl(url)) {
        return Send(connection, server.Reply(connection, url, method), false);
    }
    if (verb == MHD_HTTP_METHOD_POST) {
        return TakeForm(server, connection, url, upload, uploadSize, state);
    }
    if (verb != MHD_HTTP_METHOD_GET && verb != MHD_HTTP_METHOD_HEAD) {
        return Send(connection, Text(MHD_HTTP_METHOD_NOT_ALLOWED, "Method not allowed."), true);
    }
    // A missing "t" reaches the links callback as an empty token.
    const char* token = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "t");
    return Send(connection,
                server.LinkReply(LinkRequest{url, false, token != nullptr ? token : "", {}}), true);
}

}  // namespace

StatusHttpServer::StatusHttpServer(Pages pages, Links links)
    : pages_(std::move(pages)), links_(std::move(links)) {}

StatusHttpServer::~StatusHttpServer() {
    Stop();
}

void StatusHttpServer::Start(const StatusHttpSettings& settings) {
    // Stopping first lets a second Start bind anew without two daemons.
    Stop();
    settings_ = settings;
    // Zero-filled, so fields the address text does not set stay 0; an IPv4 text is tried before
    // IPv6.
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
    // Either PEM text on its own turns TLS on.
    const bool tls = !settings_.certificatePem.empty() || !settings_.keyPem.empty();
    if (tls) {
        flags |= MHD_USE_TLS;
    }
    // Options after the first MHD_OPTION_END are not read: plain HTTP stops before the PEM texts.
    daemon_ = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &Answer, this, MHD_OPTION_SOCK_ADDR, &address,
        MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(settings_.maxConnections),
        MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(settings_.timeoutSeconds),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, kRequestMemory, MHD_OPTION_NOTIFY_COMPLETED, &FormDone,
        nullptr, tls ? MHD_OPTION_HTTPS_MEM_KEY : MHD_OPTION_END, settings_.keyPem.c_str(),
        MHD_OPTION_HTTPS_MEM_CERT, settings_.certificatePem.c_str(), MHD_OPTION_END);
    if (daemon_ == nullptr) {
        throw std::runtime_error(tls ? "the HTTPS server does not start; are the certificate and "
                                       "key files PEM and a pair?"
                                     : "the HTTP server does not start; is the port in use?");
    }
    const MHD_DaemonInfo* bound = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    // With port 0 the kernel picks a free port, and this reads back the one it picked; only if
    // libmicrohttpd cannot tell is the requested port kept.
    port_ = bound != nullptr ? bound->port : settings.port;
}

void StatusHttpServer::Stop() {
    if (daemon_ != nullptr) {
        MHD_stop_daemon(daemon_);
        daemon_ = nullptr;
        port_ = 0;
    }
}

bool StatusHttpServer::LinkUrl(std::string_view url) const {
    // Not guarded by the bearer token: the link's signed token is its authorisation, and the
    // person who got it by mail or SMS has no other.
    return settings_.incidentLinks && links_ && url.starts_with(kLinkPrefix);
}

StatusReply StatusHttpServer::Reply(MHD_Connection* connection, std::string_view url,
                                    std::string_view method) {
    // An empty token leaves the pages open; otherwise the header must be exactly "Bearer "
    // followed by the token, and a missing or wrong one gets 401 before the method is looked at.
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
    // The pages callback marks an unknown path with an empty content type.
    if (reply.contentType.empty()) {
        return Json(MHD_HTTP_NOT_FOUND, R"({"status":"not found"})");
    }
    return reply;
}

}  // namespace trevalon
