/*
 * Beats and the waiting flag are relaxed atomics that the watchdog samples against lastSeen_;
 * while frozen, Beat blocks in AwaitThaw until Thaw.
 */
#include "foundation/progress_beacon.h"

namespace trevalon {

bool ProgressBeacon::Progressed() {
    const std::uint64_t beats = beats_.load(std::memory_order_relaxed);
    const bool progressed = beats != lastSeen_ || waiting_.load(std::memory_order_relaxed);
    lastSeen_ = beats;
    return progressed;
}

void ProgressBeacon::Freeze() {
    std::lock_guard lock(mutex_);
    frozen_.store(true);
}

void ProgressBeacon::Thaw() {
    {
        // Cleared under the mutex so a waiter cannot check the flag and then miss the notify.
        std::lock_guard lock(mutex_);
        frozen_.store(false);
    }
    thawed_.notify_all();
}

void ProgressBeacon::AwaitThaw() {
    std::unique_lock lock(mutex_);
    thawed_.wait(lock, [this] { return !frozen_.load(); });
}

ProgressBeacon& ReceiveBeacon() {
    static ProgressBeacon beacon;
    return beacon;
}

}  // namespace trevalon
