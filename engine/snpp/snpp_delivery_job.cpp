/*
 * Sends one page per job. Converse connects through LineDeliveryJob's helper, wraps the page in
 * the base class's Send, and disconnects whether or not the connect or send succeeded. kTexts
 * supplies the result and error texts.
 */
#include "engine/snpp/snpp_delivery_job.h"

#include <utility>

#include "engine/snpp/snpp_client.h"
#include "foundation/catalogue.h"

namespace trevalon {
namespace {

constexpr LineDeliveryTexts kTexts{kSnppFailureTitle, catalogue::kSnppConnectionError,
                                   "[SNPP Alarm Sent Succeed]", "[SNPP Alarm Sent Error:"};

}  // namespace

SnppDeliveryJob::SnppDeliveryJob(const AlarmMethodSettings& settings, std::string pagerId,
                                 std::string message)
    : LineDeliveryJob(kTexts, settings),
      pagerId_(std::move(pagerId)),
      message_(std::move(message)) {}

void SnppDeliveryJob::Converse() {
    SnppClient client(ReadTimeout(), StopToken());
    if (ConnectClient(client)) {
        Send([&] { client.SendPage(pagerId_, message_); });
    }
    client.Disconnect();
}

}  // namespace trevalon
