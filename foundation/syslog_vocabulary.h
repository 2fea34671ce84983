#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/clock.h"
#include "foundation/engine_settings.h"

namespace trevalon {

// The facilities of a syslog message (Indy's TIdSyslogFacility, whose enumerator names they keep).
// Declared order differs from the wire codes at 8 and 9 (sfClockDaemonOne is declared before
// sfUUCP); nothing may rely on the ordinal, every conversion to or from the wire goes through
// FacilityToWireCode / WireCodeToFacility.
enum SyslogFacility : int {
    sfKernel,
    sfUserLevel,
    sfMailSystem,
    sfSystemDaemon,
    sfSecurityOne,
    sfSysLogInternal,
    sfLPR,
    sfNNTP,
    sfClockDaemonOne,
    sfUUCP,
    sfSecurityTwo,
    sfFTPDaemon,
    sfNTP,
    sfLogAudit,
    sfLogAlert,
    sfClockDaemonTwo,
    sfLocalUseZero,
    sfLocalUseOne,
    sfLocalUseTwo,
    sfLocalUseThree,
    sfLocalUseFour,
    sfLocalUseFive,
    sfLocalUseSix,
    sfLocalUseSeven,
};

// The severities (Indy's TIdSyslogSeverity); declared order equals the wire code.
enum SyslogSeverity : int {
    slEmergency,
    slAlert,
    slCritical,
    slError,
    slWarning,
    slNotice,
    slInformational,
    slDebug,
};

inline constexpr int kSeverityCount = 8;

// Every facility, indexed by wire code: the order of rule columns, colour keys and name lists.
inline constexpr std::array<SyslogFacility, kFacilityCount> kFacilitiesInWireOrder = {
    sfKernel,         sfUserLevel,    sfMailSystem,  sfSystemDaemon,  sfSecurityOne,
    sfSysLogInternal, sfLPR,          sfNNTP,        sfUUCP,          sfClockDaemonOne,
    sfSecurityTwo,    sfFTPDaemon,    sfNTP,         sfLogAudit,      sfLogAlert,
    sfClockDaemonTwo, sfLocalUseZero, sfLocalUseOne, sfLocalUseTwo,   sfLocalUseThree,
    sfLocalUseFour,   sfLocalUseFive, sfLocalUseSix, sfLocalUseSeven,
};

// Every severity, indexed by wire code.
inline constexpr std::array<SyslogSeverity, kSeverityCount> kSeveritiesInWireOrder = {
    slEmergency, slAlert, slCritical, slError, slWarning, slNotice, slInformational, slDebug,
};

// Wire code (PRI / 8) of a facility; -1 for a value outside the enumeration.
int FacilityToWireCode(SyslogFacility facility);
// Facility of a wire code; none outside 0..23.
std::optional<SyslogFacility> WireCodeToFacility(int code);

// Wire code (PRI % 8) of a severity; -1 for a value outside the enumeration.
int SeverityToWireCode(SyslogSeverity severity);
// Severity of a wire code; none outside 0..7.
std::optional<SyslogSeverity> WireCodeToSeverity(int code);

// Display names ("Kernel", "Emergency", ...). A value outside the enumeration leaves `name` as it
// was, which is why the name is an out-parameter.
void FacilityToName(SyslogFacility facility, std::string& name);
void SeverityToName(SyslogSeverity severity, std::string& name);

// Exact, case-sensitive reverse lookup; an unknown name yields sfKernel / slEmergency.
SyslogFacility NameToFacility(std::string_view name);
SyslogSeverity NameToSeverity(std::string_view name);

// Key of section Message of SysInit.ini that holds the facility's colour ("Kernel", "UserLevel");
// empty for a value outside the enumeration.
std::string FacilityColourKey(SyslogFacility facility);

// One received message as the engine handles it; built once by a receiver, then only copied.
struct SyslogRecord {
    std::string timeStamp;  // "yyyy-MM-dd HH:mm:ss"
    std::string source;
    SyslogFacility facility = sfKernel;
    SyslogSeverity severity = slEmergency;
    std::string facilityName;
    std::string severityName;
    std::string content;
    // When it was read: the receiving time that silences and rates count in.
    TimePoint receivedAt;
};

}  // namespace trevalon
