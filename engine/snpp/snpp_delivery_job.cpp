#include "engine/snpp/snpp_delivery_job.h"

#include <exception>
#include <utility>

#include "engine/alarms/connection_error_detail.h"
#include "engine/snpp/snpp_client.h"
#include "foundation/catalogue.h"
#include "foundation/text_trimming.h"

namespace trevalon {
namespace {

constexpr int kDefaultTimeout = 5000;
constexpr const char* kSentDetail = "[SNPP Alarm Sent Succeed]";
constexpr const char* kSendError = "[SNPP Alarm Sent Error:";

}  // namespace

SnppDeliveryJob::SnppDeliveryJob(const AlarmMethodSettings& settings, std::string pagerId,
                                 std::string message)
    : DeliveryWorkItem(kSnppFailureTitle, DeliveryKind::kAlarm, true, "Sent"),
      host_(settings.ip),
      port_(settings.port),
      connectTimeout_(settings.timeout < 1 ? kDefaultTimeout : settings.timeout),
      readTimeout_(settings.readTimeout <= 0 ? kDefaultTimeout : settings.readTimeout),
      pagerId_(std::move(pagerId)),
      message_(std::move(message)) {}

void SnppDeliveryJob::Execute() {
    try {
        SnppClient client(readTimeout_, StopToken());
        if (Connect(client)) {
            SendPage(client);
        }
        client.Disconnect();
    } catch (const std::exception& error) {
        TellFailure(DeliveryStage::kOther, error.what());
        Fail(kSendError + TrimBlanks(error.what()) + "]");
    }
}

bool SnppDeliveryJob::Connect(SnppClient& client) {
    try {
        client.Connect(host_, port_, connectTimeout_);
    } catch (const std::exception& error) {
        TellFailure(DeliveryStage::kConnect, error.what());
        Fail(ConnectionErrorDetail(host_, port_, catalogue::kSnppConnectionError, error));
        return false;
    }
    if (!client.Connected()) {
        TellFailure(DeliveryStage::kNotConnected, {});
        Fail(NotConnectedDetail(host_, port_, catalogue::kSnppConnectionError));
        return false;
    }
    Tell(DeliveryStep::kConnected);
    return true;
}

void SnppDeliveryJob::SendPage(SnppClient& client) {
    try {
        client.SendPage(pagerId_, message_);
        SetResultDetail(kSentDetail);
        Tell(DeliveryStep::kSent);
    } catch (const std::exception& error) {
        TellFailure(DeliveryStage::kSend, error.what());
        Fail(kSendError + TrimBlanks(error.what()) + "]");
    }
}

void SnppDeliveryJob::Fail(std::string detail) {
    SetSucceeded(false);
    SetResultText("Error");
    SetResultDetail(std::move(detail));
}

}  // namespace trevalon
