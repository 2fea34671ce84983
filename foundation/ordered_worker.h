#pragma once

// One thread of its own that runs posted work in the order it was posted, so that the poster
// never waits for it.

#include <condition_variable>
#include <deque>
#include <functional>
#include <thread>

#include "foundation/thread_annotations.h"

namespace trevalon {

class OrderedWorker {
  public:
    using Item = std::function<void()>;

    OrderedWorker();
    // Stops, as Stop does.
    ~OrderedWorker();
    OrderedWorker(const OrderedWorker&) = delete;
    OrderedWorker& operator=(const OrderedWorker&) = delete;

    // Items posted after Stop are dropped.
    void Post(Item item);
    // Runs what is queued, then ends the thread. Must not be called from an item.
    void Stop();

  private:
    void Run();

    Mutex mutex_;
    std::condition_variable posted_;
    std::deque<Item> items_ GUARDED_BY(mutex_);
    bool stopping_ GUARDED_BY(mutex_) = false;
    std::thread thread_;
};

}  // namespace trevalon
