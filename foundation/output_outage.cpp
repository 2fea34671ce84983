/*
 * Tracks one output's outage: Failed starts a rest and counts lost lines, Drops counts lines
 * during the rest, and Loss reports them until Recovered.
 */
#include "foundation/output_outage.h"

namespace trevalon {

bool OutputOutage::Drops(TimePoint now) {
    // A clock set back ends the rest too, rather than stretching it.
    if (!resting_ || now - lastTry_ >= kRest || now < lastTry_) {
        return false;
    }
    ++lost_;
    return true;
}

bool OutputOutage::Failed(TimePoint now, std::uint64_t lines, std::string reason) {
    // Only the first failure of an outage sets since_ and returns true; later failures keep since_
    // and replace the reason.
    const bool first = !out_;
    if (first) {
        out_ = true;
        since_ = now;
    }
    resting_ = true;
    lastTry_ = now;
    lost_ += lines;
    reason_ = std::move(reason);
    return first;
}

std::optional<std::string> OutputOutage::Loss() const {
    if (!out_) {
        return std::nullopt;
    }
    return std::to_string(lost_) + (lost_ == 1 ? " line" : " lines") + " lost since " +
           FormatDateTime(ToLocalTime(since_)) + ": " + reason_;
}

}  // namespace trevalon
