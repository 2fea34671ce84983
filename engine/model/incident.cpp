/*
 * Converts incident states to and from the text they are stored and shown as.
 */
#include "engine/model/incident.h"

namespace trevalon {

std::string_view IncidentStateText(IncidentState state) {
    switch (state) {
        case IncidentState::kOpen:
            return "Open";
        case IncidentState::kAcknowledged:
            return "Acknowledged";
        case IncidentState::kResolved:
            return "Resolved";
    }
    return {};
}

IncidentState IncidentStateOf(std::string_view text) {
    if (text == "Acknowledged") {
        return IncidentState::kAcknowledged;
    }
    // Any other text reads back as open, including an empty or unknown one.
    return text == "Resolved" ? IncidentState::kResolved : IncidentState::kOpen;
}

}  // namespace trevalon
