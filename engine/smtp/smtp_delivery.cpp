#include "engine/smtp/smtp_delivery.h"

#include "engine/smtp/smtp_delivery_job.h"

namespace trevalon {

// Registers the "Email" factory. `settings` is captured by reference and read each time a job is
// made, so it must outlive the factories, and a changed HostName reaches only later jobs.
void RegisterSmtpDelivery(DeliveryFactories& factories, const PublishedSettings& settings) {
    factories.Register(AlarmMethodKind::kEmail,
                       [&settings](const AlarmJob& job, const AlarmMethodSettings& method,
                                   const ConfigurationSnapshot&) {
                           return std::make_unique<SmtpDeliveryJob>(method, job.recipient, job.text,
                                                                    settings.Current()->HostName);
                       });
}

}  // namespace trevalon
