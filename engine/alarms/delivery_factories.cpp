/*
 * A fixed array indexed by the method's enum value holds each method's factory, and a switch maps
 * each method to its failure title.
 */
#include "engine/alarms/delivery_factories.h"

#include <utility>

namespace trevalon {

void DeliveryFactories::Register(AlarmMethodKind method, DeliveryFactory factory) {
    factories_[static_cast<std::size_t>(method)] = std::move(factory);
}

const DeliveryFactory* DeliveryFactories::Find(AlarmMethodKind method) const {
    const DeliveryFactory& factory = factories_[static_cast<std::size_t>(method)];
    // An empty std::function counts as absent; the returned pointer refers into the registry and
    // stays valid while the registry lives.
    return factory ? &factory : nullptr;
}

std::string_view DeliveryFailureTitle(AlarmMethodKind method) {
    switch (method) {
        case AlarmMethodKind::kEmail:
            return kSmtpFailureTitle;
        case AlarmMethodKind::kSms:
            return kSmsFailureTitle;
        case AlarmMethodKind::kSmsByHttp:
            return kHttpSmsFailureTitle;
        case AlarmMethodKind::kSysLog:
            return kSysLogFailureTitle;
        case AlarmMethodKind::kSnmp:
            return kSnmpFailureTitle;
        case AlarmMethodKind::kSnpp:
            return kSnppFailureTitle;
        case AlarmMethodKind::kWebhook:
            return kWebhookFailureTitle;
    }
    // Reached only for a value outside the listed methods, which gets an empty title.
    return {};
}

}  // namespace trevalon
