/*
 * Switches reception on or off by the schedule's current state, acting only when that state
 * differs from the UDP listener's.
 */
#include "engine/reception/reception_schedule.h"

namespace trevalon {

void RunScheduleCheck(DatabaseConnection& connection, const LocalTime& now,
                      ScheduledReception& reception) {
    const std::string state = ScheduledState(connection, now);
    const bool active = reception.UdpListenerActive();
    if (state == "yes" && !active) {
        reception.StartReceivers();
    } else if (state == "no" && active) {
        reception.StopReceivers();
    }
}

}  // namespace trevalon
