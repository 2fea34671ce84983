#pragma once

// An event that stays set until reset, for the SMPP session's threads.

#include <condition_variable>

#include "foundation/thread_annotations.h"

namespace trevalon {

// An event that stays set until reset; every waiter sees it.
class ManualResetEvent {
  public:
    void Set();
    void Reset();
    // True when the event is or becomes set within timeoutMs; a negative time-out waits without
    // limit.
    bool WaitFor(int timeoutMs);

  private:
    Mutex mutex_;
    std::condition_variable changed_;
    bool set_ GUARDED_BY(mutex_) = false;
};

}  // namespace trevalon
