#pragma once

// What a delivery tells while it runs, to a caller that shows its steps as they happen (the
// test message of an alarm method). The engine's own alarms run without one.

#include <functional>
#include <stop_token>
#include <string>

namespace trevalon {

enum class DeliveryStep {
    // The peer took the connection (SMTP: and the introduction).
    kConnected,
    // SMPP: the bind was accepted.
    kBound,
    kSent,
};

// Where a delivery failed; the message is the error's own, for SMPP the session's result in
// decimal.
enum class DeliveryStage {
    kConnect,
    // No connection, and no error to tell why.
    kNotConnected,
    kBind,
    kLogin,
    kSend,
    // Anything else the delivery caught.
    kOther,
};

struct DeliveryProgress {
    std::function<void(DeliveryStep step)> step;
    std::function<void(DeliveryStage stage, const std::string& message)> failed;
    // SMS by HTTP and Webhook: the status line and the body of a response that came.
    std::function<void(const std::string& statusLine, const std::string& body)> response;
    // Ends a wait for the peer at once; the delivery then fails as cancelled.
    std::stop_token stop;
};

}  // namespace trevalon
