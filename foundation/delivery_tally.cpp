/*
 * Keeps delivery counts per alarm method behind one mutex. Record adds one finished delivery to
 * its method's entry and creates the entry on first use. Snapshot copies the whole map under the
 * same lock.
 */
#include "foundation/delivery_tally.h"

namespace trevalon {

void DeliveryTally::Record(std::string_view method, bool sent, double seconds) {
    std::lock_guard lock(mutex_);
    auto found = methods_.find(method);
    if (found == methods_.end()) {
        found = methods_.emplace(std::string(method), Method{}).first;
    }
    Method& tally = found->second;
    ++(sent ? tally.sent : tally.failed);
    tally.failedInARow = sent ? 0 : tally.failedInARow + 1;
    // The buckets are cumulative. A delivery of 0.3 s counts in the 0.5, 1, 2.5, 5, 10 and 30
    // buckets. One over 30 s reaches only count.
    for (std::size_t bucket = 0; bucket < kBounds.size(); ++bucket) {
        if (seconds <= kBounds[bucket]) {
            ++tally.buckets[bucket];
        }
    }
    ++tally.count;
    tally.seconds += seconds;
}

std::map<std::string, DeliveryTally::Method> DeliveryTally::Snapshot() const {
    std::lock_guard lock(mutex_);
    return {methods_.begin(), methods_.end()};
}

DeliveryTally& Deliveries() {
    static DeliveryTally tally;
    return tally;
}

}  // namespace trevalon
