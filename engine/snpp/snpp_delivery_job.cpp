#include "engine/snpp/snpp_delivery_job.h"

#include <exception>
#include <utility>

#include "engine/snpp/snpp_client.h"
#include "foundation/catalogue.h"

namespace trevalon {
namespace {

constexpr const char* kSentDetail = "[SNPP Alarm Sent Succeed]";
constexpr const char* kSendError = "[SNPP Alarm Sent Error:";

}  // namespace

SnppDeliveryJob::SnppDeliveryJob(const AlarmMethodSettings& settings, std::string pagerId,
                                 std::string message)
    : LineDeliveryJob(kSnppFailureTitle, settings, catalogue::kSnppConnectionError),
      pagerId_(std::move(pagerId)),
      message_(std::move(message)) {}

void SnppDeliveryJob::Execute() {
    try {
        SnppClient client(ReadTimeout(), StopToken());
        if (ConnectClient(client)) {
            SendPage(client);
        }
        client.Disconnect();
    } catch (const std::exception& error) {
        FailAt(DeliveryStage::kOther, kSendError, error);
    }
}

void SnppDeliveryJob::SendPage(SnppClient& client) {
    try {
        client.SendPage(pagerId_, message_);
        SetResultDetail(kSentDetail);
        Tell(DeliveryStep::kSent);
    } catch (const std::exception& error) {
        FailAt(DeliveryStage::kSend, kSendError, error);
    }
}

}  // namespace trevalon
