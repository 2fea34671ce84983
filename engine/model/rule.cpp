/*
 * Tests a message's facility and severity against the rule's bit sets by wire code. A negative
 * code is refused before either bitset is indexed.
 */
#include "engine/model/rule.h"

namespace trevalon {

bool Rule::Accepts(SyslogFacility facility, SyslogSeverity severity) const {
    const int facilityCode = FacilityToWireCode(facility);
    const int severityCode = SeverityToWireCode(severity);
    return facilityCode >= 0 && severityCode >= 0 &&
           facilities.test(static_cast<std::size_t>(facilityCode)) &&
           severities.test(static_cast<std::size_t>(severityCode));
}

}  // namespace trevalon
