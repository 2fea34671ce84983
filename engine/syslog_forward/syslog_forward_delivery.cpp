/*
 * Registers the "SysLog" alarm method's factory, which turns each alarm job into one forward job.
 */
#include "engine/syslog_forward/syslog_forward_delivery.h"

#include "engine/syslog_forward/syslog_forward_delivery_job.h"

namespace trevalon {

void RegisterSysLogDelivery(DeliveryFactories& factories, const PublishedSettings& settings) {
    // The settings are captured by reference, so each job takes the LocalIP current when it is
    // made, and they must outlive the registered factory.
    factories.Register(AlarmMethodKind::kSysLog, [&settings](const AlarmJob& job,
                                                             const AlarmMethodSettings& method,
                                                             const ConfigurationSnapshot&) {
        return MakeSyslogForwardDeliveryJob(method, job.facilityName, job.severityName, job.text,
                                            settings.Current()->LocalIP);
    });
}

}  // namespace trevalon
