#include "engine/alarms/line_delivery_job.h"

#include <utility>

#include "engine/alarms/connection_error_detail.h"
#include "foundation/text_trimming.h"

namespace trevalon {
namespace {

constexpr int kDefaultTimeout = 5000;

}  // namespace

LineDeliveryJob::LineDeliveryJob(std::string_view failureTitle, const AlarmMethodSettings& settings,
                                 std::string_view connectionError)
    : DeliveryWorkItem(failureTitle, DeliveryKind::kAlarm, true, "Sent"),
      host_(settings.ip),
      port_(settings.port),
      connectTimeout_(settings.timeout < 1 ? kDefaultTimeout : settings.timeout),
      readTimeout_(settings.read_timeout <= 0 ? kDefaultTimeout : settings.read_timeout),
      connectionError_(connectionError) {}

void LineDeliveryJob::FailAt(DeliveryStage stage, std::string_view detailPrefix,
                             const std::exception& error) {
    TellFailure(stage, error.what());
    Fail(std::string(detailPrefix) + TrimBlanks(error.what()) + "]");
}

void LineDeliveryJob::FailToConnect(const std::exception& error) {
    TellFailure(DeliveryStage::kConnect, error.what());
    Fail(ConnectionErrorDetail(host_, port_, connectionError_, error));
}

bool LineDeliveryJob::Opened(bool connected) {
    if (!connected) {
        TellFailure(DeliveryStage::kNotConnected, {});
        Fail(NotConnectedDetail(host_, port_, connectionError_));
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
