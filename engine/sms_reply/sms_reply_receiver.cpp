/*
 * Keeps one SMPP receiver bind open on its own thread and hands each incoming short message,
 * converted to UTF-8, to the handler. Run loops over Session, which connects, binds and then waits
 * on the condition variable until the relay's disconnect callback sets dropped_ or a stop is
 * requested. Between sessions Run waits a growing delay. The stop token ties the destructor to
 * both waits and to a connect or bind still under way, and failureLogged_ keeps a run of failures
 * to one warning.
 */
#include "engine/sms_reply/sms_reply_receiver.h"

#include <algorithm>
#include <cerrno>

#include "engine/smpp/smsc_relay_smpp.h"
#include "foundation/diagnostic_log.h"

namespace trevalon {
namespace {

using namespace std::chrono_literals;

constexpr std::int32_t kDefaultResponseTimeOut = 5000;
constexpr std::int32_t kKeepAliveInterval = 30000;
// Back-off bounds for Run: failed attempts wait 1, 2, 4, 8, 16 and 32 s, then 60 s each, because
// 64 s is capped.
constexpr std::chrono::milliseconds kFirstRetry = 1s;
constexpr std::chrono::milliseconds kLastRetry = 60s;

// UTF-16 as a short message carries it; an unpaired surrogate becomes '?'.
std::string Utf8Of(const std::u16string& text) {
    std::string utf8;
    for (std::size_t at = 0; at < text.size(); ++at) {
        char32_t code = text[at];
        // A high surrogate followed by a low one combines into one code point, and the extra ++at
        // skips the low half: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (code >= 0xD800 && code < 0xDC00 && at + 1 < text.size() && text[at + 1] >= 0xDC00 &&
            text[at + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++at] - 0xDC00);
        } else if (code >= 0xD800 && code < 0xE000) {
            code = '?';
        }
        // These are the standard UTF-8 widths: one byte below 0x80, two below 0x800, three below
        // 0x10000 and four for the rest; 'é' (0xE9) becomes C3 A9.
        if (code < 0x80) {
            utf8.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            utf8.push_back(static_cast<char>(0xC0 | (code >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            utf8.push_back(static_cast<char>(0xE0 | (code >> 12)));
            utf8.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            utf8.push_back(static_cast<char>(0xF0 | (code >> 18)));
            utf8.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return utf8;
}

}  // namespace

SmsReplyLink SmsReplyLinkOf(const AlarmMethodSettings& settings) {
    SmsReplyLink link;
    link.host = settings.ip;
    link.port = settings.port;
    // Credentials go into the bind only when authentication is on. The narrowing casts below keep
    // only the low byte of each setting.
    link.systemId = settings.authenticate ? settings.username : std::string();
    link.password = settings.authenticate ? settings.password : std::string();
    link.systemType = settings.smpp.systemType;
    link.interfaceVersion = static_cast<std::uint8_t>(settings.smpp.version);
    link.ton = static_cast<std::uint8_t>(settings.smpp.ton);
    link.npi = static_cast<std::uint8_t>(settings.smpp.npi);
    link.addressRange = settings.smpp.oa;
    link.responseTimeOut = settings.timeout > 0 ? settings.timeout : kDefaultResponseTimeOut;
    return link;
}

SmsReplyReceiver::SmsReplyReceiver(SmsReplyLink link, SmsReplyHandler handler)
    : link_(std::move(link)),
      handler_(std::move(handler)),
      thread_([this](std::stop_token stop) { Run(stop); }) {}

SmsReplyReceiver::~SmsReplyReceiver() {
    // The stop cancels a pending connect or bind and ends the session's wait, so join returns once
    // the link is unbound and closed.
    thread_.request_stop();
    thread_.join();
}

std::string SmsReplyReceiver::Peer() const {
    return link_.host + ":" + std::to_string(link_.port);
}

void SmsReplyReceiver::Run(std::stop_token stop) {
    std::chrono::milliseconds retry = kFirstRetry;
    while (!stop.stop_requested()) {
        // A session that reached the bound state restarts the back-off, so the next bind comes 1 s
        // after a drop.
        if (Session(stop)) {
            retry = kFirstRetry;
        }
        MutexLock lock(mutex_);
        // The predicate is never true, so a notification from a dropped link does not shorten the
        // delay.
        lock.WaitFor(changed_, stop, retry, [] { return false; });
        retry = std::min(retry * 2, kLastRetry);
    }
}

bool SmsReplyReceiver::Session(const std::stop_token& stop) {
    SmppRelay relay;
    relay.SetResponseTimeOut(link_.responseTimeOut);
    relay.SetConnectTimeOut(link_.responseTimeOut);
    relay.SetKeepAliveInterval(kKeepAliveInterval);
    relay.onMessageReceived = [this](SmppRelay&, const DeliverSmContent& message) {
        handler_(message.originator, Utf8Of(message.smText));
    };
    // Answered so that the SMSC stops offering them, and otherwise let go.
    relay.onStatusReportReceived = [](SmppRelay&, const DeliverSmContent&) {};
    relay.onDisconnected = [this](SmscRelay&, int) {
        MutexLock lock(mutex_);
        dropped_ = true;
        changed_.notify_all();
    };
    {
        MutexLock lock(mutex_);
        // This is cleared before connecting so that a drop from an earlier session cannot end this
        // one's wait, while a drop during this bind still does.
        dropped_ = false;
    }
    // A connect or bind under way ends at once; a bound link is left for a polite unbind.
    const std::stop_callback cancel(stop, [&relay] {
        if (relay.State() != RelayState::rsBound) {
            relay.Cancel();
        }
    });
    // An empty host counts as a failed connect with EADDRNOTAVAIL, and is logged and retried like
    // any other failure.
    std::int32_t result =
        link_.host.empty() ? EADDRNOTAVAIL : relay.Connect(link_.host, link_.port);
    std::string step = "connect";
    if (result == relay_result::kSuccess) {
        step = "bind";
        result = relay.Bind(link_.systemId, link_.password, link_.ton, link_.npi, link_.systemType,
                            bdReceiver, link_.interfaceVersion, link_.addressRange);
    }
    if (result != relay_result::kSuccess) {
        // Only the first failure after a bind is logged, and never one caused by stopping, so a
        // link refused for hours gives one warning.
        if (!failureLogged_ && !stop.stop_requested()) {
            failureLogged_ = true;
            WriteDiagnostic("SMS replies cannot be received from the SMSC " + Peer() + " (" + step +
                                " " + std::to_string(result) + "); trying again.",
                            kLevelWarning);
        }
        relay.Disconnect();
        return false;
    }
    failureLogged_ = false;
    WriteDiagnostic("Receiving SMS replies from the SMSC " + Peer() + ".", kLevelInfo);
    {
        MutexLock lock(mutex_);
        lock.Wait(changed_, stop, [this]() REQUIRES(mutex_) { return dropped_; });
    }
    // Only a requested stop unbinds; a link the SMSC dropped is just closed.
    if (stop.stop_requested()) {
        relay.Unbind();
    } else {
        WriteDiagnostic(
            "The SMSC " + Peer() + " ended the reception of SMS replies; binding again.",
            kLevelWarning);
    }
    relay.Disconnect();
    return true;
}

}  // namespace trevalon
