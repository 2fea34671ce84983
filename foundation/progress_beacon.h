#pragma once

// How a worker thread shows the watchdog that it is not stuck: it beats on each round of work and
// says when it waits for work, so an idle thread counts as alive and a busy one must beat.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace trevalon {

class ProgressBeacon {
  public:
    // The worker, around its wait for work.
    void Waiting(bool waiting) { waiting_.store(waiting, std::memory_order_relaxed); }
    // The worker, once per round of work. While the beacon is frozen it does not return.
    void Beat() {
        beats_.fetch_add(1, std::memory_order_relaxed);
        if (frozen_.load(std::memory_order_relaxed)) {
            AwaitThaw();
        }
    }

    // The watchdog: whether the worker waits for work or beat since the last call.
    bool Progressed();

    // Test hook: the worker stops at its next beat, as a stuck one would, until thawed.
    void Freeze();
    void Thaw();

  private:
    void AwaitThaw();

    std::atomic<std::uint64_t> beats_{0};
    std::atomic<bool> waiting_{true};
    std::atomic<bool> frozen_{false};
    std::uint64_t lastSeen_ = 0;
    std::mutex mutex_;
    std::condition_variable thawed_;
};

// The UDP receiver's beacon; the process hosts one engine.
ProgressBeacon& ReceiveBeacon();

}  // namespace trevalon
