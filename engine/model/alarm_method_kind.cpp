/*
 * Maps each alarm method to its stored name. A value outside the seven enumerators, such as one
 * cast from an int, falls through the switch and gets an empty name.
 */
#include "engine/model/alarm_method_kind.h"

namespace trevalon {

std::string_view AlarmMethodType(AlarmMethodKind method) {
    switch (method) {
        case AlarmMethodKind::kEmail:
            return "Email";
        case AlarmMethodKind::kSms:
            return "SMS";
        case AlarmMethodKind::kSmsByHttp:
            return "SMS by HTTP";
        case AlarmMethodKind::kSysLog:
            return "SysLog";
        case AlarmMethodKind::kSnmp:
            return "SNMP";
        case AlarmMethodKind::kSnpp:
            return "SNPP";
        case AlarmMethodKind::kWebhook:
            return "Webhook";
    }
    return {};
}

}  // namespace trevalon
