#include "engine/webhook/webhook_delivery.h"

#include "engine/webhook/webhook_delivery_job.h"

namespace trevalon {

void RegisterWebhookDelivery(DeliveryFactories& factories) {
    factories.Register(
        AlarmMethod::Webhook,
        [](const AlarmJob& job, const AlarmMethodSettings& settings, const ConfigurationSnapshot&) {
            WebhookFields fields;
            fields.time = job.TimeStamp;
            fields.source = job.Source;
            fields.facility = job.FacilityName;
            fields.severity = job.SeverityName;
            fields.message = job.Content;
            fields.rule = job.RuleName;
            fields.text = job.Text;
            return MakeWebhookDeliveryJob(settings, fields);
        });
}

}  // namespace trevalon
