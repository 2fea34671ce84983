/*
 * Runs one HTTP request on the calling thread through libcurl's multi interface, so a
 * std::stop_token and a read time-out can end it between waits. Run picks the thread's kept
 * transfer or a fresh one, Configure sets every option from the HttpRequest, and Drive loops
 * perform and poll until the transfer ends, is cancelled or goes quiet. Three callbacks share one
 * ExchangeState: connection readiness, the last status line with its header end, and a capped body
 * copy. Finished turns libcurl's code and that state into an HttpExchangeResult.
 */
#include "engine/http/http_exchange.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string_view>
#include <utility>

#include <curl/curl.h>

#include "engine/http/curl_library.h"
#include "foundation/text_trimming.h"

namespace trevalon {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kDefaultReadTimeoutMs = 5000;
constexpr const char* kReadTimedOut = "Read timed out.";
constexpr const char* kCancelled = "Cancelled.";
constexpr const char* kHeadersCut = "Connection closed before the response headers ended.";
// Only the status decides; an answer larger than this is not worth reading on.
constexpr std::size_t kBodyLimit = 1024 * 1024;
// How long one wait lasts while no read time-out is running (connecting).
constexpr int kConnectPollMs = 1000;

// Deleters let unique_ptr release each libcurl handle with its own cleanup function on every
// return path.
struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// A transfer with the multi handle that drives it and keeps its connections.
struct Transfer {
    std::unique_ptr<CURLM, MultiDeleter> multi;
    std::unique_ptr<CURL, EasyDeleter> easy;

    // Either init can return null; Run refuses a Transfer missing one.
    bool Ready() const { return multi && easy; }
};

Transfer NewTransfer() {
    return Transfer{std::unique_ptr<CURLM, MultiDeleter>(curl_multi_init()),
                    std::unique_ptr<CURL, EasyDeleter>(curl_easy_init())};
}

// The calling pool thread's own transfer: its connections stay open between requests, and a
// reset forgets the options but not them.
Transfer& ThreadTransfer() {
    // Built once per thread on first use; if an init failed, the handle stays null for the
    // thread's whole life.
    thread_local Transfer transfer = NewTransfer();
    // Guarded because a thread whose init failed holds a null easy handle.
    if (transfer.easy) {
        curl_easy_reset(transfer.easy.get());
    }
    return transfer;
}

// What the callbacks of one exchange see; they run on the thread that drives the exchange.
struct ExchangeState {
    std::chrono::milliseconds readTimeout{0};
    // Until the connection is ready, Drive applies no read time-out; only libcurl's connect limit
    // runs.
    bool connected = false;
    // Start of the current silence; every callback refreshes it.
    SteadyClock::time_point lastData{};
    std::string statusLine;
    // False from a status line until the empty line that ends its headers.
    bool headersEnded = true;
    // bodyBytes counts every body byte received, while body keeps at most kKeptBodyLimit of them.
    std::size_t bodyBytes = 0;
    bool bodyCut = false;
    std::string body;

    void DataArrived() { lastData = SteadyClock::now(); }
};

// Called once the connection is ready for the request, whether it is new or kept from before.
int OnConnected(void* state, char*, char*, int, int) {
    // `state` is the ExchangeState given as CURLOPT_PREREQDATA; returning CURL_PREREQFUNC_OK lets
    // the request go out.
    auto& exchange = *static_cast<ExchangeState*>(state);
    exchange.connected = true;
    exchange.DataArrived();
    return CURL_PREREQFUNC_OK;
}

std::size_t OnHeaderLine(char* data, std::size_t size, std::size_t count, void* state) {
    auto& exchange = *static_cast<ExchangeState*>(state);
    exchange.DataArrived();
    const std::string_view line(data, size * count);
    // Each status line, of redirects and interim responses too, replaces the kept one, so the last
    // response wins.
    if (line.starts_with("HTTP/")) {
        exchange.statusLine = TrimBlanks(line);
        // A redirect's or an interim response's body is not the answer.
        exchange.body.clear();
        exchange.headersEnded = false;
    } else if (line == "\r\n" || line == "\n") {
        exchange.headersEnded = true;
    }
    // Returning anything but the full size would make libcurl abort the transfer.
    return size * count;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* state) {
    auto& exchange = *static_cast<ExchangeState*>(state);
    exchange.DataArrived();
    // Keeps at most kKeptBodyLimit bytes, and the subtraction cannot underflow: e.g. with 65000
    // kept and a 2000-byte chunk, only 536 are appended.
    exchange.body.append(data, std::min(size * count, kKeptBodyLimit - exchange.body.size()));
    exchange.bodyBytes += size * count;
    // Past kBodyLimit in total, returning 0 makes libcurl end with CURLE_WRITE_ERROR, which
    // Finished accepts because bodyCut is set.
    if (exchange.bodyBytes > kBodyLimit) {
        exchange.bodyCut = true;
        return 0;
    }
    return size * count;
}

// A refused connect counts as a socket error; only an OS ETIMEDOUT makes it a connect time-out.
HttpExchangeFailure Classify(CURLcode code, long osErrno) {
    switch (code) {
        case CURLE_OK:
            return HttpExchangeFailure::None;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            return HttpExchangeFailure::SocketError;
        case CURLE_COULDNT_CONNECT:
            return osErrno == ETIMEDOUT ? HttpExchangeFailure::ConnectTimedOut
                                        : HttpExchangeFailure::SocketError;
        case CURLE_OPERATION_TIMEDOUT:
            // No transfer time limit is set, so only the connection attempt can run out.
            return HttpExchangeFailure::ConnectTimedOut;
        default:
            return HttpExchangeFailure::Other;
    }
}

class Exchange {
  public:
    // Only a reference to the request is kept; libcurl reads its URL, body and credentials through
    // it, so it must outlive Run.
    Exchange(const HttpRequest& request, std::stop_token stop)
        : request_(request), stop_(std::move(stop)) {
        // e.g. readTimeoutMs 0 or -3 gives 5000 ms.
        state_.readTimeout = std::chrono::milliseconds(
            request.readTimeoutMs > 0 ? request.readTimeoutMs : kDefaultReadTimeoutMs);
        // Emptied so Finished can tell whether libcurl wrote a message into it.
        errorBuffer_[0] = '\0';
    }

    HttpExchangeResult Run() {
        if (!CurlLibraryReady()) {
            return Failed("libcurl could not be initialised");
        }
        Transfer fresh;
        // A kept transfer reuses this thread's connections; otherwise `fresh` owns new handles,
        // cleaned up with their connections when Run returns.
        Transfer& transfer = request_.keepConnection ? ThreadTransfer() : (fresh = NewTransfer());
        if (!transfer.Ready()) {
            return Failed("libcurl could not create a transfer");
        }
        multi_ = transfer.multi.get();
        easy_ = transfer.easy.get();
        HttpExchangeResult result;
        if (const CURLcode code = Configure(); code != CURLE_OK) {
            result = Failed(curl_easy_strerror(code));
        } else if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
            result = Failed("libcurl could not start the transfer");
        } else {
            result = Drive();
            // Removed so the next exchange can add the kept easy handle to its multi handle again.
            curl_multi_remove_handle(multi_, easy_);
        }
        // A kept transfer would point at this exchange's header list and buffers until reused.
        curl_easy_reset(easy_);
        return result;
    }

  private:
    CURLcode Configure() {
        for (const std::string& line : request_.headerLines) {
            // libcurl returns the list's head; releasing before reset stops unique_ptr freeing the
            // list that `longer` still heads, and a failed append just drops that line.
            curl_slist* longer = curl_slist_append(headers_.get(), line.c_str());
            if (longer != nullptr) {
                headers_.release();
                headers_.reset(longer);
            }
        }
        CURLcode code = CURLE_OK;
        // Setting stops at the first error, so Configure returns the first failing option's code.
        const auto set = [&](CURLoption option, auto value) {
            if (code == CURLE_OK) {
                code = curl_easy_setopt(easy_, option, value);
            }
        };
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_ERRORBUFFER, errorBuffer_);
        set(CURLOPT_URL, request_.url.c_str());
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        if (request_.port != 0) {
            set(CURLOPT_PORT, static_cast<long>(request_.port));
        }
        set(CURLOPT_USERAGENT, request_.userAgent.c_str());
        if (!request_.referer.empty()) {
            set(CURLOPT_REFERER, request_.referer.c_str());
        }
        set(CURLOPT_HTTPHEADER, headers_.get());
        // With 0, libcurl does not follow, so a 3xx response is returned as the answer.
        if (request_.maxRedirects > 0) {
            set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
            set(CURLOPT_FOLLOWLOCATION, 1L);
            set(CURLOPT_MAXREDIRS, static_cast<long>(request_.maxRedirects));
        }
        if (request_.connectTimeoutMs > 0) {
            set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request_.connectTimeoutMs));
        }
        set(CURLOPT_PREREQFUNCTION, &OnConnected);
        set(CURLOPT_PREREQDATA, static_cast<void*>(&state_));
        set(CURLOPT_HEADERFUNCTION, &OnHeaderLine);
        set(CURLOPT_HEADERDATA, static_cast<void*>(&state_));
        set(CURLOPT_WRITEFUNCTION, &OnBody);
        set(CURLOPT_WRITEDATA, static_cast<void*>(&state_));
        if (!request_.username.empty() || !request_.password.empty()) {
            set(CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
            set(CURLOPT_USERNAME, request_.username.c_str());
            set(CURLOPT_PASSWORD, request_.password.c_str());
        }
        set(CURLOPT_SSL_VERIFYPEER, request_.verifyTls ? 1L : 0L);
        set(CURLOPT_SSL_VERIFYHOST, request_.verifyTls ? 2L : 0L);
        if (!request_.caFile.empty()) {
            set(CURLOPT_CAINFO, request_.caFile.c_str());
        }
        ConfigureProxy(set);
        // PUT falls through to Post's options, so it carries the same body after its custom verb;
        // Get sends none.
        switch (request_.verb) {
            case HttpVerb::Get:
                set(CURLOPT_HTTPGET, 1L);
                break;
            case HttpVerb::Put:
                set(CURLOPT_CUSTOMREQUEST, "PUT");
                [[fallthrough]];
            case HttpVerb::Post:
                set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.body.size()));
                set(CURLOPT_POSTFIELDS, request_.body.c_str());
                break;
        }
        return code;
    }

    template <class Set>
    void ConfigureProxy(const Set& set) {
        const HttpProxy& proxy = request_.proxy;
        if (!proxy.Used()) {
            // An empty proxy also keeps libcurl from taking one from the environment.
            set(CURLOPT_PROXY, "");
            return;
        }
        set(CURLOPT_PROXY, proxy.host.c_str());
        set(CURLOPT_PROXYPORT, static_cast<long>(proxy.port));
        set(CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        if (!proxy.username.empty() || !proxy.password.empty()) {
            // More than one scheme: the credentials go out only once the proxy asks for them.
            set(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
            set(CURLOPT_PROXYUSERNAME, proxy.username.c_str());
            set(CURLOPT_PROXYPASSWORD, proxy.password.c_str());
        }
    }

    // Each pass checks for a stop, lets libcurl advance, then waits for socket activity at most a
    // second, or what is left of the read time-out once connected.
    HttpExchangeResult Drive() {
        // A stop wakes the wait under way from the stopping thread.
        const std::stop_callback wake(stop_, [this] { curl_multi_wakeup(multi_); });
        for (;;) {
            if (stop_.stop_requested()) {
                // Abandoned exchanges pass CURLE_OK with a message, so Finished reports Other
                // without classifying.
                return Finished(CURLE_OK, kCancelled);
            }
            int running = 0;
            if (const CURLMcode code = curl_multi_perform(multi_, &running); code != CURLM_OK) {
                return Finished(CURLE_OK, curl_multi_strerror(code));
            }
            if (running == 0) {
                // No transfer left running: its result code is read from libcurl's messages.
                return Finished(TransferCode(), {});
            }
            int waitMs = kConnectPollMs;
            if (state_.connected) {
                // e.g. last data at 0 ms with a 5000 ms time-out: checked at 4300 ms the wait is
                // 700 ms; at 1000 ms it is capped at 1000 ms.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                    state_.lastData + state_.readTimeout - SteadyClock::now());
                if (left.count() <= 0) {
                    return Finished(CURLE_OK, kReadTimedOut);
                }
                waitMs = static_cast<int>(std::min<long long>(left.count(), kConnectPollMs));
            }
            // The wait also ends early on socket activity or the stop callback's wake-up.
            if (const CURLMcode code = curl_multi_poll(multi_, nullptr, 0, waitMs, nullptr);
                code != CURLM_OK) {
                return Finished(CURLE_OK, curl_multi_strerror(code));
            }
        }
    }

    CURLcode TransferCode() {
        int left = 0;
        // Reads queued messages until this handle's completion; with none found, the transfer
        // counts as OK.
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) {
                return message->data.result;
            }
        }
        return CURLE_OK;
    }

    // The result once the transfer ended with `code`, or was given up for `abandoned`.
    HttpExchangeResult Finished(CURLcode code, std::string_view abandoned) {
        HttpExchangeResult result;
        long status = 0;
        // Status, line and body are taken even for failed or abandoned exchanges, so a response
        // received earlier is still reported.
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
        result.status = status;
        result.statusLine = state_.statusLine;
        result.body = state_.body;
        if (!abandoned.empty()) {
            result.failure = HttpExchangeFailure::Other;
            result.message = std::string(abandoned);
            return result;
        }
        // A body cut at kBodyLimit is no failure: the status and kept body stand.
        if (code == CURLE_WRITE_ERROR && state_.bodyCut) {
            return result;
        }
        if (code == CURLE_OK && !state_.headersEnded) {
            result.failure = HttpExchangeFailure::Other;
            result.message = kHeadersCut;
            return result;
        }
        long osErrno = 0;
        curl_easy_getinfo(easy_, CURLINFO_OS_ERRNO, &osErrno);
        result.failure = Classify(code, osErrno);
        if (result.failure != HttpExchangeFailure::None) {
            // libcurl's detailed error buffer is preferred over the generic text for the code.
            result.message = TrimBlanks(errorBuffer_[0] != '\0' ? std::string_view(errorBuffer_)
                                                                : curl_easy_strerror(code));
        }
        return result;
    }

    // For failures before any transfer ran: no status, line or body.
    static HttpExchangeResult Failed(std::string_view message) {
        HttpExchangeResult result;
        result.failure = HttpExchangeFailure::Other;
        result.message = std::string(message);
        return result;
    }

    const HttpRequest& request_;
    const std::stop_token stop_;
    ExchangeState state_;
    // libcurl writes error text here during the transfer, so it must live as long as the easy
    // handle points at it.
    char errorBuffer_[CURL_ERROR_SIZE];
    // Owns the header list handed to libcurl; Run resets the easy handle before this list is
    // freed.
    std::unique_ptr<curl_slist, ListDeleter> headers_;
    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;
};

}  // namespace

// The Exchange is a temporary, so its buffers and header list last exactly as long as Run.
HttpExchangeResult ExchangeHttp(const HttpRequest& request, std::stop_token stop) {
    return Exchange(request, std::move(stop)).Run();
}

}  // namespace trevalon
