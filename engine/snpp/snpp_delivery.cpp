#include "engine/snpp/snpp_delivery.h"

#include "engine/snpp/snpp_delivery_job.h"
#include "foundation/text_trimming.h"

namespace trevalon {

void RegisterSnppDelivery(DeliveryFactories& factories) {
    factories.Register(
        AlarmMethodKind::kSnpp,
        [](const AlarmJob& job, const AlarmMethodSettings& settings, const ConfigurationSnapshot&) {
            // A message framed by its line feed, or one carrying any, still makes one page.
            return std::make_unique<SnppDeliveryJob>(settings, job.recipient, OneLine(job.text));
        });
}

}  // namespace trevalon
