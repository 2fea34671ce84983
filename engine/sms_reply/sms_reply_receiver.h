#pragma once

// The long-lived SMPP session, bound as a receiver, that takes the texts sent to the SMS number.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "engine/model/alarm_method_settings.h"
#include "foundation/thread_annotations.h"

namespace trevalon {

// What the receiver's bind uses, as the "SMS" method's alarms bind: host, port, the username and
// password when `authenticate` is set, system type, version, TON/NPI and the originator as the
// address range; the response time-out is 5000 ms when it is 0 or less.
struct SmsReplyLink {
    std::string host;
    int port = 0;
    std::string systemId;
    std::string password;
    std::string systemType;
    std::uint8_t interfaceVersion = 0;
    std::uint8_t ton = 0;
    std::uint8_t npi = 0;
    std::string addressRange;
    std::int32_t responseTimeOut = 0;

    bool operator==(const SmsReplyLink&) const = default;
};
SmsReplyLink SmsReplyLinkOf(const AlarmMethodSettings& settings);

// The sender's number and the text (UTF-8) of one short message.
using SmsReplyHandler = std::function<void(const std::string& sender, const std::string& text)>;

// Connects and binds as a receiver on a thread of its own, and binds again after the link was
// lost or refused, waiting 1 s before the first new attempt and twice as long before each next
// one, at most a minute. The session answers every deliver_sm and enquire_link and probes the
// link itself when nothing was sent for half a minute. Each short message from a phone goes to
// `handler` on the session's thread before it is answered; delivery receipts are only answered.
class SmsReplyReceiver {
  public:
    SmsReplyReceiver(SmsReplyLink link, SmsReplyHandler handler);
    // Unbinds, ends the session and joins the thread.
    ~SmsReplyReceiver();
    SmsReplyReceiver(const SmsReplyReceiver&) = delete;
    SmsReplyReceiver& operator=(const SmsReplyReceiver&) = delete;

    const SmsReplyLink& Link() const { return link_; }

  private:
    void Run(std::stop_token stop);
    // One connection until it is lost or the receiver stops; true when it was bound.
    bool Session(const std::stop_token& stop);
    std::string Peer() const;

    const SmsReplyLink link_;
    const SmsReplyHandler handler_;
    Mutex mutex_;
    std::condition_variable_any changed_;
    bool dropped_ GUARDED_BY(mutex_) = false;
    // Only the thread reads and writes it: whether a failure was logged since the last bind.
    bool failureLogged_ = false;
    // Last: joined before the members it uses go.
    std::jthread thread_;
};

}  // namespace trevalon
