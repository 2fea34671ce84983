#pragma once

// The registry of the alarm methods' deliveries: the factory of each method's work item, and the
// title its failures are logged and counted under.

#include <array>
#include <functional>
#include <memory>

#include "engine/alarms/alarm_job.h"
#include "engine/configuration/configuration_cache.h"
#include "engine/pool/delivery_work_item.h"

namespace trevalon {

// Builds the work item of one method for one job. `settings` is the method's record in
// `configuration`; the item copies what it needs, so later reloads do not reach it. May raise.
using DeliveryFactory = std::function<std::unique_ptr<DeliveryWorkItem>(
    const AlarmJob& job, const AlarmMethodSettings& settings,
    const ConfigurationSnapshot& configuration)>;

// One factory per alarm method, the engine's registry. Filled when the engine is made, before any
// alarm is dispatched, and only read afterwards, from any thread.
class DeliveryFactories {
  public:
    // Replaces the method's factory; an empty one removes it.
    void Register(AlarmMethodKind method, DeliveryFactory factory);
    // nullptr when the method has none.
    const DeliveryFactory* Find(AlarmMethodKind method) const;

  private:
    std::array<DeliveryFactory, kAlarmMethodCount> factories_;
};

// The failure title of the method's work items, e.g. "Alarming Message - SMTP"; its end names
// the method in the deliveries' tally (DeliveryMethodName).
std::string_view DeliveryFailureTitle(AlarmMethodKind method);

}  // namespace trevalon
