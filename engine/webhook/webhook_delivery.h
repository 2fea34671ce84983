#pragma once

#include "engine/alarms/delivery_factories.h"

namespace trevalon {

// "Webhook" builds a WebhookDeliveryJob with the method's settings, its body template filled from
// the job.
void RegisterWebhookDelivery(DeliveryFactories& factories);

}  // namespace trevalon
