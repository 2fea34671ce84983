#pragma once

// "Trevalon itself" in the engine: once a second on the owner thread, the figures of the row
// hold, the running totals, the deliveries, the log disk and the certificates in use are
// checked, and what begins or clears pages by the family's methods and people.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/configuration/configuration_cache.h"
#include "engine/model/alarm.h"
#include "engine/self_alarms/self_alarm_watch.h"
#include "foundation/engine_settings.h"

namespace trevalon {

class RowOutageHold;

class SelfCheck {
  public:
    struct Parts {
        const RowOutageHold& hold;
        const ConfigurationCache& configuration;
        // Raises the alarm through the normal dispatch.
        std::function<void(const Alarm&)> raise;
        // Of a node in a cluster: whether it is cut off from the cluster's quorum.
        std::function<bool()> quorumLost = {};
    };

    explicit SelfCheck(Parts parts) : parts_(std::move(parts)) {}

    // Owner thread: one check at the engine's clock.
    void Run(const EngineSettings& settings);

  private:
    SelfFigures Gather(const EngineSettings& settings, TimePoint now);
    // The certificates in use, read again once a minute or when their files change.
    const std::vector<SelfFigures::Certificate>& Certificates(const EngineSettings& settings,
                                                              TimePoint now);

    Parts parts_;
    SelfAlarmWatch watch_;
    std::vector<std::pair<std::string, std::string>> certificateFiles_;
    std::vector<SelfFigures::Certificate> certificates_;
    TimePoint certificatesRead_{};
};

// The alarm of an event: by the family's methods that are enabled, but for SNMP (without the
// failing method when others are left), to its people, from Syslogd, a Warning or, once clear, a
// Notice.
Alarm SelfAlarmOf(const SelfAlarmEvent& event, const ConfigurationSnapshot& configuration,
                  TimePoint now);

}  // namespace trevalon
