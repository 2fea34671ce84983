#pragma once

#include <string>

#include "engine/configuration/schedule_store.h"
#include "engine/database/database_client.h"
#include "foundation/clock.h"

namespace trevalon {

// What the schedule check switches: the receivers, told apart by the UDP listener's state.
class ScheduledReception {
  public:
    virtual ~ScheduledReception() = default;
    virtual bool UdpListenerActive() const = 0;
    virtual void StartReceivers() = 0;
    virtual void StopReceivers() = 0;
};

// Starts reception for an exact "yes" while the UDP listener is inactive, stops it for an exact
// "no" while it is active, and leaves it alone otherwise. Database errors propagate.
void RunScheduleCheck(DatabaseConnection& connection, const LocalTime& now,
                      ScheduledReception& reception);

}  // namespace trevalon
