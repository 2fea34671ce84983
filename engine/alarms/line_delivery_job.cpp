/*
 * Carries the steps that SMTP and SNPP deliveries share. Execute runs the subclass's Converse,
 * which connects through ConnectClient and sends through Send. Each failure path tells its stage
 * and sets "Error" with a detail built from the method's texts.
 */
#include "engine/alarms/line_delivery_job.h"

#include <utility>

#include "engine/alarms/connection_error_detail.h"
#include "foundation/text_trimming.h"

namespace trevalon {
namespace {

constexpr int kDefaultTimeout = 5000;

}  // namespace

// Example: a timeout of 0 or a readTimeout of -1 in the settings each become 5000 ms.
LineDeliveryJob::LineDeliveryJob(const LineDeliveryTexts& texts,
                                 const AlarmMethodSettings& settings)
    : DeliveryWorkItem(texts.failureTitle, DeliveryKind::kAlarm, true, "Sent"),
      texts_(texts),
      host_(settings.ip),
      port_(settings.port),
      connectTimeout_(settings.timeout < 1 ? kDefaultTimeout : settings.timeout),
      readTimeout_(settings.readTimeout <= 0 ? kDefaultTimeout : settings.readTimeout) {}

void LineDeliveryJob::Execute() {
    try {
        Converse();
    } catch (const std::exception& error) {
        FailAt(DeliveryStage::kOther, texts_.sendError, error);
    }
}

void LineDeliveryJob::Send(const std::function<void()>& send) {
    try {
        send();
        // The sent detail is set only after send returns, so a send that raises leaves the detail
        // to FailAt.
        SetResultDetail(std::string(texts_.sentDetail));
        Tell(DeliveryStep::kSent);
    } catch (const std::exception& error) {
        FailAt(DeliveryStage::kSend, texts_.sendError, error);
    }
}

void LineDeliveryJob::FailAt(DeliveryStage stage, std::string_view detailPrefix,
                             const std::exception& error) {
    TellFailure(stage, error.what());
    // Example: sendError "[SMTP Alarm Sent Error:" and error text " timeout " give "[SMTP Alarm
    // Sent Error:timeout]".
    Fail(std::string(detailPrefix) + TrimBlanks(error.what()) + "]");
}

void LineDeliveryJob::FailToConnect(const std::exception& error) {
    TellFailure(DeliveryStage::kConnect, error.what());
    Fail(ConnectionErrorDetail(host_, port_, texts_.connectionError, error));
}

bool LineDeliveryJob::Opened(bool connected) {
    if (!connected) {
        TellFailure(DeliveryStage::kNotConnected, {});
        Fail(NotConnectedDetail(host_, port_, texts_.connectionError));
        return false;
    }
    Tell(DeliveryStep::kConnected);
    return true;
}

void LineDeliveryJob::Fail(std::string detail) {
    SetSucceeded(false);
    SetResultText("Error");
    SetResultDetail(std::move(detail));
}

}  // namespace trevalon
