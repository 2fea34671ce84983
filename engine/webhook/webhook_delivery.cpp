/*
 * Registers the factory for the webhook alarm method. For each alarm job it copies the job's time,
 * source, facility, severity, content, rule name and text into the fields the body template is
 * filled from. It builds the delivery job from these and the method's settings; the configuration
 * snapshot goes unused.
 */
#include "engine/webhook/webhook_delivery.h"

#include "engine/webhook/webhook_delivery_job.h"

namespace trevalon {

void RegisterWebhookDelivery(DeliveryFactories& factories) {
    factories.Register(
        AlarmMethodKind::kWebhook,
        [](const AlarmJob& job, const AlarmMethodSettings& settings, const ConfigurationSnapshot&) {
            WebhookFields fields;
            fields.time = job.timeStamp;
            fields.source = job.source;
            fields.facility = job.facilityName;
            fields.severity = job.severityName;
            fields.message = job.content;
            fields.rule = job.ruleName;
            fields.text = job.text;
            return MakeWebhookDeliveryJob(settings, fields);
        });
}

}  // namespace trevalon
