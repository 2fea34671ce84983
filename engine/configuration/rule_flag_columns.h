#pragma once

// The flag columns of table filtering: one per facility and one per severity a rule accepts.

#include <string>

#include "foundation/syslog_vocabulary.h"

namespace trevalon {

// Column of table `filtering` holding a rule's flag ("facility_sfKernel", "severity_slEmergency");
// empty for a value outside the enumeration.
std::string FacilityRuleColumn(SyslogFacility facility);
std::string SeverityRuleColumn(SyslogSeverity severity);

}  // namespace trevalon
