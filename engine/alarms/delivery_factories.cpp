#include "engine/alarms/delivery_factories.h"

#include <utility>

namespace trevalon {

void DeliveryFactories::Register(AlarmMethodKind method, DeliveryFactory factory) {
    factories_[static_cast<std::size_t>(method)] = std::move(factory);
}

const DeliveryFactory* DeliveryFactories::Find(AlarmMethodKind method) const {
    const DeliveryFactory& factory = factories_[static_cast<std::size_t>(method)];
    return factory ? &factory : nullptr;
}

}  // namespace trevalon
