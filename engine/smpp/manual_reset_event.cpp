/*
 * Keeps a flag under a mutex and lets waiters test it through a predicate, so a flag that is
 * already set returns at once.
 */
#include "engine/smpp/manual_reset_event.h"

#include <chrono>

namespace trevalon {

void ManualResetEvent::Set() {
    {
        MutexLock lock(mutex_);
        set_ = true;
    }
    // Notified after the lock is released, so woken waiters need not block on it again.
    changed_.notify_all();
}

void ManualResetEvent::Reset() {
    MutexLock lock(mutex_);
    set_ = false;
}

bool ManualResetEvent::WaitFor(int timeoutMs) {
    MutexLock lock(mutex_);
    const auto isSet = [this]() REQUIRES(mutex_) { return set_; };
    if (timeoutMs < 0) {
        lock.Wait(changed_, isSet);
        return true;
    }
    return lock.WaitFor(changed_, std::chrono::milliseconds(timeoutMs), isSet);
}

}  // namespace trevalon
