#pragma once

// What a host hears of its engine.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/syslog_vocabulary.h"

namespace trevalon {

// Which listeners receive after reception was switched, and why one that should does not.
struct ReceptionState {
    bool udp = false;
    bool tcp = false;
    bool tls = false;
    // One line per enabled listener that could not start, as "UDP port 514: permission denied".
    std::vector<std::string> problems;

    bool Running() const { return udp || tcp || tls; }
};

// What an operator's save changed in the configuration.
enum class ConfigurationPart { kRules, kContacts, kAlarmMethods, kSchedule };

// What a program hosting the engine hears of it: the manager fills its live lists from here, the
// service listens to nothing. MessageAccepted runs on the receivers' threads and must not wait:
// the receiver takes no further message until it returns. Everything else runs on the engine's
// owner thread. What a call raises is caught and does not stop the engine.
class EngineObserver {
  public:
    virtual ~EngineObserver() = default;

    // A received message, after it was filed and its alarms were handed over.
    virtual void MessageAccepted(const SyslogRecord& /*record*/) {}
    // An alarm delivery was queued: its work-item ID, the job's TimeStamp, Text and Method, the
    // recipients to show and the name of the rule that raised it.
    virtual void AlarmQueued(std::int32_t /*id*/, const std::string& /*timeStamp*/,
                             const std::string& /*text*/, const std::string& /*method*/,
                             const std::string& /*recipients*/, const std::string& /*ruleName*/) {}
    // An alarm delivery finished: its ID and the status to show, its ResultText, or "Error" for
    // a delivery the pool did not complete. Always after its AlarmQueued.
    virtual void AlarmFinished(std::int32_t /*id*/, const std::string& /*resultText*/) {}
    // The receivers were started or stopped: by the host, the initialisation or the schedule.
    virtual void ReceptionSwitched(const ReceptionState& /*state*/) {}
    // A step of the start-up's database work, which runs off the owner thread, has begun.
    virtual void StartUpProgress(const std::string& /*step*/) {}
    // New settings were published; the engine's Settings() holds them.
    virtual void SettingsPublished() {}
    // A caught error that was logged and that the operator should also see.
    virtual void ErrorCaught(const std::string& /*text*/) {}
    // A save of `what` was stored and the engine has taken it over: it alarms with it from the
    // next message on.
    virtual void ConfigurationChanged(ConfigurationPart /*what*/) {}
};

}  // namespace trevalon
