#include "engine/snmp/snmp_delivery.h"

#include "engine/snmp/snmp_delivery_job.h"

namespace trevalon {

// Registers the "SNMP" factory with `agent` captured by reference. The method's `ip` becomes the
// trap destination and its `port` the agent's local port, alongside the agent's trap port, engine
// id and local host. The version, OID and credentials come from the job's trap.
void RegisterSnmpDelivery(DeliveryFactories& factories, SnmpTrapAgent& agent) {
    factories.Register(
        AlarmMethodKind::kSnmp, [&agent](const AlarmJob& job, const AlarmMethodSettings& settings,
                                         const ConfigurationSnapshot&) {
            return std::make_unique<SnmpDeliveryJob>(
                agent, settings.ip, settings.port, settings.snmpAgent.trapPort, job.trap.oid,
                settings.snmpAgent.localEngineId, settings.snmpAgent.localhost, job.trap.version,
                job.trap.userName, job.trap.password, job.trap.community, job.trap.enterprise,
                settings.retry);
        });
}

}  // namespace trevalon
