/*
 * Registers, for the SMS method kind, a factory that builds an SmsDeliveryJob from the method
 * settings and the alarm job's recipient and text.
 */
#include "engine/smpp/sms_delivery.h"

#include "engine/smpp/sms_delivery_job.h"

namespace trevalon {

void RegisterSmsDelivery(DeliveryFactories& factories) {
    factories.Register(
        AlarmMethodKind::kSms,
        [](const AlarmJob& job, const AlarmMethodSettings& settings, const ConfigurationSnapshot&) {
            return std::make_unique<SmsDeliveryJob>(settings, job.recipient, job.text);
        });
}

}  // namespace trevalon
