/*
 * Turns one HTTP alarm into a judged delivery. Deliver checks the target's host and port, runs one
 * exchange through ExchangeHttp with the work item's stop token, and records the outcome. Every
 * failure goes through Fail, which sets "Error", the response code and a bracketed detail. Only a
 * 2xx status with no transport failure reaches the success branch. TellFailure and TellResponse
 * report steps to the base class as they happen, before the result is set.
 */
#include "engine/http/http_alarm_delivery.h"

#include <exception>

#include "engine/http/http_exchange.h"
#include "foundation/catalogue.h"

namespace trevalon {
namespace {

constexpr const char* kSent = "Sent";
constexpr const char* kError = "Error";

// The answer as one line of a log: control characters become blanks.
std::string AnswerQuote(std::string_view body, std::size_t length) {
    // substr clamps `length` to the body's size, so a quote limit larger than the kept body takes
    // all of it.
    std::string quote(body.substr(0, length));
    for (char& character : quote) {
        // Bytes below 0x20 and DEL are blanked so the quote stays on one log line; the unsigned
        // cast keeps bytes of 0x80 and above, such as UTF-8 text, unchanged.
        if (static_cast<unsigned char>(character) < 0x20 || character == 0x7F) {
            character = ' ';
        }
    }
    return quote;
}

}  // namespace

HttpAlarmDelivery::HttpAlarmDelivery(const HttpAlarmTexts& texts)
    : DeliveryWorkItem(texts.failureTitle, DeliveryKind::kAlarm, true, kSent), texts_(texts) {}

std::string HttpAlarmDelivery::FailureLine() const {
    return FailureLineWith("Response code=" + std::to_string(responseCode_));
}

void HttpAlarmDelivery::Deliver(const HttpRequest& request, const HttpAlarmTarget& target) {
    try {
        if (target.host.empty()) {
            // A missing host or a port of 0 fails before any connection is tried; -1 records that
            // no response was received.
            TellFailure(DeliveryStage::kConnect, std::string(catalogue::kHostRequired));
            Fail(target, -1, catalogue::kHostRequired);
            return;
        }
        if (target.portZero) {
            TellFailure(DeliveryStage::kConnect, std::string(catalogue::kPortRequired));
            Fail(target, -1, catalogue::kPortRequired);
            return;
        }
        Exchange(request, target);
    } catch (const std::exception& error) {
        TellFailure(DeliveryStage::kOther, error.what());
        // The reason closes the bracket that Fail opens with "["; a non-standard exception leaves
        // only that bracket and tells no failure.
        Fail(target, -1, std::string(error.what()) + "]");
    } catch (...) {
        Fail(target, -1, "]");
    }
}

void HttpAlarmDelivery::Exchange(const HttpRequest& request, const HttpAlarmTarget& target) {
    const HttpExchangeResult exchange = ExchangeHttp(request, StopToken());
    // A status of 0 (no response) becomes -1, matching ResponseCode's meaning of none received.
    const int status = exchange.status > 0 ? static_cast<int>(exchange.status) : -1;
    // A response is reported even when a transport failure follows it.
    if (exchange.status > 0) {
        TellResponse(exchange.statusLine.empty() ? "HTTP status " + std::to_string(status)
                                                 : exchange.statusLine,
                     exchange.body);
    }
    switch (exchange.failure) {
        case HttpExchangeFailure::None:
            break;
        case HttpExchangeFailure::SocketError:
            TellFailure(DeliveryStage::kConnect, exchange.message);
            // Socket errors are shown as an invalid host and connect time-outs as an invalid port,
            // whatever status an earlier response had.
            Fail(target, status, catalogue::kInvalidHost);
            return;
        case HttpExchangeFailure::ConnectTimedOut:
            TellFailure(DeliveryStage::kConnect, exchange.message);
            Fail(target, status, catalogue::kInvalidPort);
            return;
        case HttpExchangeFailure::Other:
            TellFailure(DeliveryStage::kSend, exchange.message);
            Fail(target, status, exchange.message + "]");
            return;
    }
    // With no transport failure, anything outside 200..299 is a refusal: e.g. status 503 with
    // answerQuote 80 gives "[<shown><connection error><status line> <first 80 body bytes>]".
    if (status < 200 || status > 299) {
        const std::string line = exchange.statusLine.empty()
                                     ? "HTTP status " + std::to_string(status)
                                     : exchange.statusLine;
        TellFailure(DeliveryStage::kSend, line);
        const std::string quote =
            texts_.answerQuote == 0 ? "" : " " + AnswerQuote(exchange.body, texts_.answerQuote);
        Fail(target, status, line + quote + "]");
        return;
    }
    responseCode_ = status;
    SetSucceeded(true);
    SetResultText(kSent);
    SetResultDetail(std::string(texts_.sentDetail));
    Tell(DeliveryStep::kSent);
}

void HttpAlarmDelivery::Fail(const HttpAlarmTarget& target, int responseCode,
                             std::string_view reason) {
    SetSucceeded(false);
    SetResultText(kError);
    responseCode_ = responseCode;
    SetResultDetail("[" + target.shown + std::string(texts_.connectionError) + std::string(reason));
}

}  // namespace trevalon
