/*
 * Sends one webhook request over libcurl and sums up what came back. ExchangeWebhook takes the
 * pool thread's reused transfer, sets every option from the WebhookRequest and performs it. Four
 * callbacks share one Received on the call's stack: they keep the last status line and up to 64
 * KiB of body, note whether a connection was made, and abort on a stop request. Classify then maps
 * the libcurl code, the OS errno and that connection mark to a WebhookFailure.
 */
#include "engine/webhook/webhook_exchange.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <string_view>

#include <curl/curl.h>

#include "engine/http_sms/curl_library.h"
#include "foundation/text_trimming.h"

namespace trevalon {
namespace {

constexpr int kDefaultTimeoutMs = 5000;
constexpr std::size_t kKeptBody = 64 * 1024;
constexpr const char* kUserAgent = "Trevalon webhook";
constexpr const char* kReadTimedOut = "Read timed out.";
constexpr const char* kCancelled = "Cancelled.";

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Lives on ExchangeWebhook's stack; each callback gets it as its user pointer.
struct Received {
    std::string statusLine;
    std::string body;
    std::stop_token stop;
    // Set once the connection is ready for the request, whether it is new or kept from before.
    bool connected = false;
};

// Runs once the connection is up, just before the request is sent; Classify uses the mark to tell
// a read time-out from a connect time-out.
int OnConnected(void* state, char*, char*, int, int) {
    static_cast<Received*>(state)->connected = true;
    return CURL_PREREQFUNC_OK;
}

std::size_t OnHeaderLine(char* data, std::size_t size, std::size_t count, void* state) {
    auto& received = *static_cast<Received*>(state);
    const std::string_view line(data, size * count);
    // A later status line, as from an interim or proxy response, replaces the earlier one and
    // drops the body kept so far, so both fields describe the last response.
    if (line.starts_with("HTTP/")) {
        received.statusLine = TrimBlanks(line);
        received.body.clear();
    }
    return size * count;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* state) {
    auto& received = *static_cast<Received*>(state);
    // Keeps at most what is left of the 64 KiB cap but reports every byte as taken, since a
    // shorter count would make libcurl fail the transfer.
    received.body.append(data, std::min(size * count, kKeptBody - received.body.size()));
    return size * count;
}

int OnProgress(void* state, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK, which ExchangeWebhook
    // reports as "Cancelled.".
    return static_cast<Received*>(state)->stop.stop_requested() ? 1 : 0;
}

int OrDefault(int milliseconds) {
    return milliseconds > 0 ? milliseconds : kDefaultTimeoutMs;
}

// The pool thread's own transfer: libcurl keeps its connections between requests, and a
// reset forgets the options but not them.
CURL* ThreadTransfer() {
    // Made once per thread; if curl_easy_init failed, that thread keeps getting null.
    thread_local std::unique_ptr<CURL, EasyDeleter> transfer(curl_easy_init());
    if (transfer) {
        curl_easy_reset(transfer.get());
    }
    return transfer.get();
}

bool IsContentType(std::string_view name) {
    constexpr std::string_view kName = "content-type";
    return std::equal(name.begin(), name.end(), kName.begin(), kName.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

std::unique_ptr<curl_slist, ListDeleter> HeaderList(const WebhookRequest& request) {
    std::unique_ptr<curl_slist, ListDeleter> list;
    bool contentType = false;
    // curl_slist_append returns the list head, which is the same pointer once the list is not
    // empty, so releasing first keeps reset from freeing it; a failed append leaves the list as it
    // was.
    const auto append = [&list](const std::string& line) {
        curl_slist* longer = curl_slist_append(list.get(), line.c_str());
        if (longer != nullptr) {
            list.release();
            list.reset(longer);
        }
    };
    for (const auto& [name, value] : request.headers) {
        contentType = contentType || IsContentType(name);
        // "Name;" is libcurl's way to send a header with an empty value.
        append(value.empty() ? name + ";" : name + ": " + value);
    }
    if (!contentType) {
        append("Content-Type: application/json");
    }
    // No waiting for a "100 Continue" before a larger body.
    append("Expect:");
    return list;
}

WebhookFailure Classify(CURLcode code, long osErrno, bool connected) {
    switch (code) {
        case CURLE_OK:
            return WebhookFailure::None;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            return WebhookFailure::SocketError;
        case CURLE_COULDNT_CONNECT:
            // Only a connect that ran out of time counts as a connect time-out; a refused or
            // unreachable connect stays SocketError.
            return osErrno == ETIMEDOUT ? WebhookFailure::ConnectTimedOut
                                        : WebhookFailure::SocketError;
        case CURLE_OPERATION_TIMEDOUT:
            // The overall time-out spans connect and read: if the pre-request callback ran, the
            // time ran out while waiting for the answer.
            return connected ? WebhookFailure::Other : WebhookFailure::ConnectTimedOut;
        default:
            return WebhookFailure::Other;
    }
}

}  // namespace

WebhookExchangeResult ExchangeWebhook(const WebhookRequest& request, std::stop_token stop) {
    WebhookExchangeResult result;
    result.failure = WebhookFailure::Other;
    CURL* easy = CurlLibraryReady() ? ThreadTransfer() : nullptr;
    if (easy == nullptr) {
        result.message = "libcurl could not create a transfer";
        return result;
    }
    Received received;
    received.stop = std::move(stop);
    const std::unique_ptr<curl_slist, ListDeleter> headers = HeaderList(request);
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // The total time-out is connect plus read, e.g. 5000 + 5000 = 10000 ms when both are left at
    // 0.
    const int connectMs = OrDefault(request.connectTimeoutMs);
    CURLcode code = CURLE_OK;
    // After the first refused option the rest are skipped and its code is kept, so perform never
    // runs and the failure is Other.
    const auto set = [&](CURLoption option, auto value) {
        if (code == CURLE_OK) {
            code = curl_easy_setopt(easy, option, value);
        }
    };
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_ERRORBUFFER, errorBuffer);
    set(CURLOPT_URL, request.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_USERAGENT, kUserAgent);
    set(CURLOPT_HTTPHEADER, headers.get());
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectMs));
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(connectMs + OrDefault(request.readTimeoutMs)));
    set(CURLOPT_HEADERFUNCTION, &OnHeaderLine);
    set(CURLOPT_HEADERDATA, static_cast<void*>(&received));
    set(CURLOPT_WRITEFUNCTION, &OnBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&received));
    set(CURLOPT_PREREQFUNCTION, &OnConnected);
    set(CURLOPT_PREREQDATA, static_cast<void*>(&received));
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &OnProgress);
    set(CURLOPT_XFERINFODATA, static_cast<void*>(&received));
    set(CURLOPT_SSL_VERIFYPEER, request.verifyTls ? 1L : 0L);
    set(CURLOPT_SSL_VERIFYHOST, request.verifyTls ? 2L : 0L);
    if (!request.caFile.empty()) {
        set(CURLOPT_CAINFO, request.caFile.c_str());
    }
    // A proxy needs both a host and a nonzero port; otherwise the connection is direct.
    if (request.proxyHost.empty() || request.proxyPort == 0) {
        // An empty proxy also keeps libcurl from taking one from the environment.
        set(CURLOPT_PROXY, "");
    } else {
        set(CURLOPT_PROXY, request.proxyHost.c_str());
        set(CURLOPT_PROXYPORT, static_cast<long>(request.proxyPort));
        set(CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        // Credentials are sent only when at least one of the two is set, and the proxy may choose
        // Basic or Digest.
        if (!request.proxyUsername.empty() || !request.proxyPassword.empty()) {
            set(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
            set(CURLOPT_PROXYUSERNAME, request.proxyUsername.c_str());
            set(CURLOPT_PROXYPASSWORD, request.proxyPassword.c_str());
        }
    }
    set(CURLOPT_CUSTOMREQUEST, request.verb == WebhookVerb::Put ? "PUT" : "POST");
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    set(CURLOPT_POSTFIELDS, request.body.c_str());
    if (code == CURLE_OK) {
        code = curl_easy_perform(easy);
    }
    // Read after failures too: the errno lets Classify spot a connect that timed out.
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    long osErrno = 0;
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
    result.status = status;
    result.statusLine = std::move(received.statusLine);
    result.body = std::move(received.body);
    result.failure = Classify(code, osErrno, received.connected);
    // Cancellation and read time-out get fixed texts; any other failure takes libcurl's detailed
    // error text, or its generic text for the code when that buffer stayed empty.
    if (code == CURLE_ABORTED_BY_CALLBACK) {
        result.message = kCancelled;
    } else if (code == CURLE_OPERATION_TIMEDOUT && result.failure == WebhookFailure::Other) {
        result.message = kReadTimedOut;
    } else if (result.failure != WebhookFailure::None) {
        result.message = TrimBlanks(errorBuffer[0] != '\0' ? std::string_view(errorBuffer)
                                                           : curl_easy_strerror(code));
    }
    // The transfer keeps pointers to this call's header list and buffers until it is reused.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
    return result;
}

}  // namespace trevalon
