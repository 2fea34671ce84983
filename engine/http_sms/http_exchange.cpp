/*
 * Runs one HTTP GET or form POST to an SMS gateway on a libcurl easy handle, which a multi handle
 * drives on the calling thread so that a stop token and a read time-out can cut the transfer
 * short. Run creates the handles and Configure sets the options. Drive then loops over perform and
 * poll until the transfer ends, a stop is requested, or no data comes within the read time-out.
 * The callbacks share one ExchangeState with Drive: the pre-request callback starts the read
 * clock, the header callback keeps the last status line, and the body callback keeps the body up
 * to a limit. Finished turns that state and libcurl's code into one HttpExchangeResult.
 */
#include "engine/http_sms/http_exchange.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string_view>
#include <utility>

#include <curl/curl.h>

#include "engine/http_sms/curl_library.h"
#include "engine/http_sms/sms_url_encoding.h"
#include "foundation/text_trimming.h"

namespace trevalon {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr const char* kUserAgent = "Mozilla/3.0 (compatible; Indy Library)";
constexpr const char* kReferer = "Mozilla/3.0";
constexpr const char* kAccept = "Accept: text/html, */*";
// Keeps libcurl from waiting for a "100 Continue" before it sends a larger form.
constexpr const char* kNoExpect = "Expect:";
constexpr const char* kReadTimedOut = "Read timed out.";
constexpr const char* kCancelled = "Cancelled.";
constexpr const char* kHeadersCut = "Connection closed before the response headers ended.";
// Only the status decides; a gateway page larger than this is not worth reading on.
constexpr std::size_t kBodyLimit = 1024 * 1024;
// How long one wait lasts while no read time-out is running (connecting).
constexpr int kConnectPollMs = 1000;

// Lets unique_ptr release libcurl handles and lists with libcurl's own cleanup calls instead of
// delete.
struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What the callbacks of one exchange see; they run on the thread that drives the exchange.
struct ExchangeState {
    // The longest silence allowed once connected; Drive compares it with the time since lastData.
    std::chrono::milliseconds readTimeout{0};
    // Set by the pre-request callback once the connection stands; until then Drive waits in
    // kConnectPollMs steps and no read time-out runs.
    bool connected = false;
    SteadyClock::time_point lastData{};
    std::string statusLine;
    // False from a status line until the empty line that ends its headers.
    bool headersEnded = true;
    // Counts every body byte delivered, including bytes not kept in body, so the cut depends on
    // what arrived.
    std::size_t bodyBytes = 0;
    bool bodyCut = false;
    std::string body;

    void DataArrived() { lastData = SteadyClock::now(); }
};

// libcurl calls this after the connection is made and before the request goes out; returning
// CURL_PREREQFUNC_OK lets the request proceed. Marking data here starts the read clock.
int OnConnected(void* state, char*, char*, int, int) {
    auto& exchange = *static_cast<ExchangeState*>(state);
    exchange.connected = true;
    exchange.DataArrived();
    return CURL_PREREQFUNC_OK;
}

// Gets each header line with its line end. Returning anything but the full byte count would make
// libcurl abort the transfer.
std::size_t OnHeaderLine(char* data, std::size_t size, std::size_t count, void* state) {
    auto& exchange = *static_cast<ExchangeState*>(state);
    exchange.DataArrived();
    const std::string_view line(data, size * count);
    // Each response in a redirect chain, and each interim reply, starts with its own status line,
    // so the last one seen belongs to the final answer; a 302 followed by a 200 leaves the 200's
    // line.
    if (line.starts_with("HTTP/")) {
        exchange.statusLine = TrimBlanks(line);
        // A redirect's or an interim response's body is not the answer.
        exchange.body.clear();
        exchange.headersEnded = false;
    } else if (line == "\r\n" || line == "\n") {
        exchange.headersEnded = true;
    }
    return size * count;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* state) {
    auto& exchange = *static_cast<ExchangeState*>(state);
    exchange.DataArrived();
    exchange.body.append(data, std::min(size * count, kKeptBodyLimit - exchange.body.size()));
    exchange.bodyBytes += size * count;
    // Returning fewer bytes than offered makes libcurl stop with CURLE_WRITE_ERROR, and bodyCut
    // lets Finished tell this case apart. With the limit at 1048576, a chunk that takes the count
    // to 1048577 ends the transfer.
    if (exchange.bodyBytes > kBodyLimit) {
        exchange.bodyCut = true;
        return 0;
    }
    return size * count;
}

// Maps libcurl's code, together with the OS error of a failed connect, to the kinds of failure
// that callers tell apart: a refused connect is a socket error, and one that ran out of time is a
// connect time-out.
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
    // Keeps a reference to the request, so the request must outlive this object; ExchangeHttpSms
    // makes a temporary that ends with the call. The emptied error buffer lets Finished see
    // whether libcurl wrote a message.
    Exchange(const HttpSmsRequest& request, int port, std::stop_token stop)
        : request_(request), port_(port), stop_(std::move(stop)) {
        state_.readTimeout = std::chrono::milliseconds(request.readTimeoutMs);
        errorBuffer_[0] = '\0';
    }

    // Any failure before the transfer starts gives a result with no status and failure Other. The
    // easy handle is taken off the multi handle before the members release both.
    HttpExchangeResult Run() {
        if (!CurlLibraryReady()) {
            return Failed("libcurl could not be initialised");
        }
        easy_.reset(curl_easy_init());
        multi_.reset(curl_multi_init());
        if (!easy_ || !multi_) {
            return Failed("libcurl could not create a transfer");
        }
        if (const CURLcode code = Configure(); code != CURLE_OK) {
            return Failed(curl_easy_strerror(code));
        }
        if (curl_multi_add_handle(multi_.get(), easy_.get()) != CURLM_OK) {
            return Failed("libcurl could not start the transfer");
        }
        HttpExchangeResult result = Drive();
        curl_multi_remove_handle(multi_.get(), easy_.get());
        return result;
    }

  private:
    CURLcode Configure() {
        CURL* easy = easy_.get();
        // The Accept line heads the list and the empty Expect line is added to it; if the first
        // append fails, no extra header goes out.
        headers_.reset(curl_slist_append(nullptr, kAccept));
        if (headers_) {
            curl_slist_append(headers_.get(), kNoExpect);
        }
        // NOSIGNAL keeps libcurl from using signals for its time-outs, which matters when several
        // threads run transfers. The two protocol lists keep the request and any redirect to http
        // and https.
        CURLcode code = CURLE_OK;
        // Stops at the first option libcurl refuses and keeps that code, so Run reports the first
        // failure and later options are not tried.
        const auto set = [&](CURLoption option, auto value) {
            if (code == CURLE_OK) {
                code = curl_easy_setopt(easy, option, value);
            }
        };
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_ERRORBUFFER, errorBuffer_);
        set(CURLOPT_URL, request_.url.c_str());
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        // 0 leaves the port to the URL or its scheme's default; any other value overrides what the
        // URL names.
        if (port_ != 0) {
            set(CURLOPT_PORT, static_cast<long>(port_));
        }
        set(CURLOPT_USERAGENT, kUserAgent);
        set(CURLOPT_REFERER, kReferer);
        set(CURLOPT_HTTPHEADER, headers_.get());
        set(CURLOPT_FOLLOWLOCATION, 1L);
        set(CURLOPT_MAXREDIRS, static_cast<long>(request_.maxRedirects));
        set(CURLOPT_PREREQFUNCTION, &OnConnected);
        set(CURLOPT_PREREQDATA, static_cast<void*>(&state_));
        set(CURLOPT_HEADERFUNCTION, &OnHeaderLine);
        set(CURLOPT_HEADERDATA, static_cast<void*>(&state_));
        set(CURLOPT_WRITEFUNCTION, &OnBody);
        set(CURLOPT_WRITEDATA, static_cast<void*>(&state_));
        // Basic authentication goes out whenever either field is set, so a username with an empty
        // password still authenticates.
        if (!request_.username.empty() || !request_.password.empty()) {
            set(CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
            set(CURLOPT_USERNAME, request_.username.c_str());
            set(CURLOPT_PASSWORD, request_.password.c_str());
        }
        ConfigureProxy(set);
        // COPYPOSTFIELDS copies the form into libcurl, so the local string may end here. The size
        // is set first so that libcurl copies exactly that many bytes.
        if (request_.verb == HttpSmsVerb::Post) {
            const std::string body = SmsFormBody(request_.formLines);
            set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            set(CURLOPT_COPYPOSTFIELDS, body.c_str());
        } else {
            set(CURLOPT_HTTPGET, 1L);
        }
        return code;
    }

    template <class Set>
    void ConfigureProxy(const Set& set) {
        // A proxy is used only when it has both a host and a port.
        if (request_.proxyHost.empty() || request_.proxyPort == 0) {
            // An empty proxy also keeps libcurl from taking one from the environment.
            set(CURLOPT_PROXY, "");
            return;
        }
        set(CURLOPT_PROXY, request_.proxyHost.c_str());
        set(CURLOPT_PROXYPORT, static_cast<long>(request_.proxyPort));
        set(CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        if (!request_.proxyUsername.empty() || !request_.proxyPassword.empty()) {
            // More than one scheme: the credentials go out only once the proxy asks for them.
            set(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
            set(CURLOPT_PROXYUSERNAME, request_.proxyUsername.c_str());
            set(CURLOPT_PROXYPASSWORD, request_.proxyPassword.c_str());
        }
    }

    // Each turn checks for a stop, lets libcurl work and ends when nothing runs; otherwise it
    // waits at most kConnectPollMs, or less when the read time-out is near.
    HttpExchangeResult Drive() {
        // A stop wakes the wait under way from the stopping thread.
        const std::stop_callback wake(stop_, [this] { curl_multi_wakeup(multi_.get()); });
        for (;;) {
            if (stop_.stop_requested()) {
                // A non-empty reason makes Finished ignore the code passed with it.
                return Finished(CURLE_OK, kCancelled);
            }
            int running = 0;
            if (const CURLMcode code = curl_multi_perform(multi_.get(), &running);
                code != CURLM_OK) {
                return Finished(CURLE_OK, curl_multi_strerror(code));
            }
            if (running == 0) {
                return Finished(TransferCode(), {});
            }
            // Example: with a 5000 ms read time-out and data last seen 4200 ms ago, 800 ms are
            // left and the wait lasts 800 ms; data last seen 6000 ms ago gives a negative value,
            // and the exchange ends as timed out. ceil keeps 0.3 ms from rounding down to 0.
            int waitMs = kConnectPollMs;
            if (state_.connected) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                    state_.lastData + state_.readTimeout - SteadyClock::now());
                if (left.count() <= 0) {
                    return Finished(CURLE_OK, kReadTimedOut);
                }
                waitMs = static_cast<int>(std::min<long long>(left.count(), kConnectPollMs));
            }
            if (const CURLMcode code = curl_multi_poll(multi_.get(), nullptr, 0, waitMs, nullptr);
                code != CURLM_OK) {
                return Finished(CURLE_OK, curl_multi_strerror(code));
            }
        }
    }

    // Reads libcurl's completion messages for this handle. When none is found, the transfer counts
    // as OK and Finished judges it by the headers.
    CURLcode TransferCode() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy_.get()) {
                return message->data.result;
            }
        }
        return CURLE_OK;
    }

    // The result once the transfer ended with `code`, or was given up for `abandoned`.
    HttpExchangeResult Finished(CURLcode code, std::string_view abandoned) {
        HttpExchangeResult result;
        // Stays 0 when no response arrived; libcurl reports the code of the last response, which
        // after redirects is the final one.
        long status = 0;
        curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
        result.status = status;
        result.statusLine = state_.statusLine;
        result.body = state_.body;
        if (!abandoned.empty()) {
            result.failure = HttpExchangeFailure::Other;
            result.message = std::string(abandoned);
            return result;
        }
        // A body cut at kBodyLimit is not a failure: the status already read decides.
        if (code == CURLE_WRITE_ERROR && state_.bodyCut) {
            return result;
        }
        // libcurl can report OK when the server closes inside the headers, so a status line
        // without its ending empty line is taken as a cut connection.
        if (code == CURLE_OK && !state_.headersEnded) {
            result.failure = HttpExchangeFailure::Other;
            result.message = kHeadersCut;
            return result;
        }
        long osErrno = 0;
        curl_easy_getinfo(easy_.get(), CURLINFO_OS_ERRNO, &osErrno);
        result.failure = Classify(code, osErrno);
        if (result.failure != HttpExchangeFailure::None) {
            // libcurl's own detailed message is used when it wrote one, and the generic text for
            // the code otherwise.
            result.message = TrimBlanks(errorBuffer_[0] != '\0' ? std::string_view(errorBuffer_)
                                                                : curl_easy_strerror(code));
        }
        return result;
    }

    // For failures before any transfer: no status and no body.
    HttpExchangeResult Failed(std::string_view message) const {
        HttpExchangeResult result;
        result.failure = HttpExchangeFailure::Other;
        result.message = std::string(message);
        return result;
    }

    const HttpSmsRequest& request_;
    const int port_;
    const std::stop_token stop_;
    ExchangeState state_;
    char errorBuffer_[CURL_ERROR_SIZE];
    // Declared so that the transfer is released before the multi handle and the header list.
    std::unique_ptr<curl_slist, ListDeleter> headers_;
    std::unique_ptr<CURLM, MultiDeleter> multi_;
    std::unique_ptr<CURL, EasyDeleter> easy_;
};

}  // namespace

HttpExchangeResult ExchangeHttpSms(const HttpSmsRequest& request, int port, std::stop_token stop) {
    return Exchange(request, port, std::move(stop)).Run();
}

}  // namespace trevalon
