/*
 * Registers the factory for the "SMS by HTTP" alarm method, which turns each alarm job into one
 * delivery job built from the method's settings, the configured extra form fields, the recipient
 * and the text.
 */
#include "engine/http_sms/http_sms_delivery.h"

#include "engine/http_sms/http_sms_delivery_job.h"

namespace trevalon {

void RegisterHttpSmsDelivery(DeliveryFactories& factories) {
    factories.Register(AlarmMethodKind::kSmsByHttp,
                       [](const AlarmJob& job, const AlarmMethodSettings& settings,
                          const ConfigurationSnapshot& configuration) {
                           return MakeHttpSmsDeliveryJob(settings, configuration.httpSmsExtraFields,
                                                         job.recipient, job.text);
                       });
}

}  // namespace trevalon
