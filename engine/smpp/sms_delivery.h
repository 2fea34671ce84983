#pragma once

// The "SMS" alarm method's entry in the delivery factories.

#include "engine/alarms/delivery_factories.h"

namespace trevalon {

// "SMS" builds a SmsDeliveryJob for the job's number and text.
void RegisterSmsDelivery(DeliveryFactories& factories);

}  // namespace trevalon
