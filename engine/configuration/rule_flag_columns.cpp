/*
 * Maps a syslog facility or severity to the name of the matching flag column in the filtering
 * table. Each array is indexed by the wire code of its enumeration, and a negative code gives an
 * empty name.
 */
#include "engine/configuration/rule_flag_columns.h"

#include <array>
#include <string_view>

namespace trevalon {
namespace {

// Indexed by wire code.
constexpr std::array<std::string_view, kFacilityCount> kFacilityColumns = {
    "facility_sfKernel",       "facility_sfUserLevel",
    "facility_sfMailSystem",   "facility_sfSystemDaemon",
    "facility_sfSecurityOne",  "facility_sfSysLogInternal",
    "facility_sfLPR",          "facility_sfNNTP",
    "facility_sfUUCP",         "facility_sfClockDaemonOne",
    "facility_sfSecurityTwo",  "facility_sfFTPDaemon",
    "facility_sfNTP",          "facility_sfLogAudit",
    "facility_sfLogAlert",     "facility_sfClockDaemonTwo",
    "facility_sfLocalUseZero", "facility_sfLocalUseOne",
    "facility_sfLocalUseTwo",  "facility_sfLocalUseThree",
    "facility_sfLocalUseFour", "facility_sfLocalUseFive",
    "facility_sfLocalUseSix",  "facility_sfLocalUseSeven",
};
// Indexed by severity wire code, from 0 to kSeverityCount - 1, in the order listed.
constexpr std::array<std::string_view, kSeverityCount> kSeverityColumns = {
    "severity_slEmergency", "severity_slAlert",  "severity_slCritical",      "severity_slError",
    "severity_slWarning",   "severity_slNotice", "severity_slInformational", "severity_slDebug",
};

}  // namespace

// A negative wire code marks a value outside the enumeration and yields an empty name; any other
// code is used directly as an index into kFacilityColumns.
std::string FacilityRuleColumn(SyslogFacility facility) {
    const int code = FacilityToWireCode(facility);
    return code < 0 ? std::string() : std::string(kFacilityColumns[static_cast<std::size_t>(code)]);
}

// Works like FacilityRuleColumn, indexing kSeverityColumns.
std::string SeverityRuleColumn(SyslogSeverity severity) {
    const int code = SeverityToWireCode(severity);
    return code < 0 ? std::string() : std::string(kSeverityColumns[static_cast<std::size_t>(code)]);
}

}  // namespace trevalon
