/*
 * Names each alarm method's row type, and maps a syslog facility or severity through its wire code
 * to the rule's flag text.
 */
#include "engine/storage/configuration_cache.h"

namespace trevalon {
namespace {

// A static empty text, so the flag getters can return a reference for a value without a wire code;
// FlagSet reads it as unset.
const std::string kNoFlag;

}  // namespace

std::string_view AlarmMethodType(AlarmMethod method) {
    switch (method) {
        case AlarmMethod::Email:
            return "Email";
        case AlarmMethod::Sms:
            return "SMS";
        case AlarmMethod::SmsByHttp:
            return "SMS by HTTP";
        case AlarmMethod::SysLog:
            return "SysLog";
        case AlarmMethod::Snmp:
            return "SNMP";
        case AlarmMethod::Snpp:
            return "SNPP";
        case AlarmMethod::Webhook:
            return "Webhook";
    }
    // Reached only by a value outside the seven enumerators, which gets an empty text.
    return {};
}

const std::string& FilterRule::FacilityFlag(TIdSyslogFacility value) const {
    const int code = FacilityToWireCode(value);
    return code < 0 ? kNoFlag : facility[static_cast<std::size_t>(code)];
}

const std::string& FilterRule::SeverityFlag(TIdSyslogSeverity value) const {
    const int code = SeverityToWireCode(value);
    return code < 0 ? kNoFlag : severity[static_cast<std::size_t>(code)];
}

}  // namespace trevalon
