/*
 * Tests work items whose Execute defers its end through a WorkItemCompletion handed to a
 * CompletionSink. While deferred, an item holds no worker thread but stays counted as executing
 * and pooled. It is delivered on the owner loop's thread only after another thread calls Complete.
 * FreePlace gives up the item's pooled place while its run goes on, and destroying the pool waits
 * for outstanding deferred runs.
 */
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/pool/work_item_pool.h"
#include "tests/engine/pool/pool_test_support.h"

namespace trevalon {
namespace {

using testing::gLiveItems;
using testing::PoolHarness;

// Keeps the completions of the items that deferred their end.
class CompletionSink {
  public:
    // With the default of 0, AwaitAll returns at once, so a sink made without a count is waited on
    // through Await.
    explicit CompletionSink(std::size_t expected = 0) : expected_(expected) {}

    // Notifies under the lock: a waiter that sees the last completion may destroy the sink at
    // once, so the pool thread must be done with it by then.
    void Keep(WorkItemCompletion completion) {
        std::lock_guard lock(mutex_);
        completions_.push_back(std::move(completion));
        ++kept_;
        keptOne_.notify_all();
    }
    void AwaitAll() { Await(expected_); }
    // Until `count` completions were kept in all.
    void Await(std::size_t count) {
        std::unique_lock lock(mutex_);
        keptOne_.wait(lock, [&] { return kept_ >= count; });
    }
    std::size_t Kept() {
        std::lock_guard lock(mutex_);
        return kept_;
    }
    // Completes every kept completion; the items may be gone afterwards.
    void CompleteAll() {
        // Completions are moved out under the lock and completed outside it, so a pool thread's
        // Keep is not held back meanwhile; any kept after the swap stay for a later call.
        std::vector<WorkItemCompletion> completions;
        {
            std::lock_guard lock(mutex_);
            completions.swap(completions_);
        }
        for (WorkItemCompletion& completion : completions) {
            completion.Complete();
        }
    }

  private:
    const std::size_t expected_;
    std::mutex mutex_;
    std::condition_variable keptOne_;
    std::vector<WorkItemCompletion> completions_;
    // Counts every completion ever kept; CompleteAll does not lower it, so Await(3) still counts
    // the first two after they were completed.
    std::size_t kept_ = 0;
};

enum class Place { kKept, kFreed };

class DeferringItem : public testing::TestItem {
  public:
    explicit DeferringItem(CompletionSink& sink, Place place = Place::kKept)
        : sink_(sink), place_(place) {}

  protected:
    void Execute() override {
        TestItem::Execute();
        // Only a run inside a pool yields a true completion; ASSERT_TRUE returns from Execute if
        // it does not.
        WorkItemCompletion completion = DeferCompletion();
        ASSERT_TRUE(completion);
        if (place_ == Place::kFreed) {
            // Called twice to show a second call frees nothing more: with six such items and two
            // places, PooledCount ends at 0.
            completion.FreePlace();
            completion.FreePlace();
        }
        // The item may be gone once the sink has it.
        CompletionSink& sink = sink_;
        sink.Keep(std::move(completion));
    }

  private:
    CompletionSink& sink_;
    const Place place_;
};

// With a single runner, five items can all reach their deferral only if each waiting run gives its
// thread back.
TEST(DeferredRun, WaitingRunsHoldNoWorkerAndStayCountedUntilTheirCompletion) {
    PoolWorkerOptions workers;
    workers.runners = 1;
    // Nothing here blocks: one thread must take every item.
    workers.blockedAfter = std::chrono::hours(1);
    PoolHarness harness(workers);
    harness.pool.SetMaxPooled(5);
    constexpr int kItems = 5;
    CompletionSink sink(kItems);
    for (int i = 0; i < kItems; ++i) {
        harness.pool.QueueWorkItem(std::make_unique<DeferringItem>(sink));
    }
    sink.AwaitAll();
    EXPECT_EQ(harness.pool.ExecutingCount(), kItems);
    EXPECT_EQ(harness.pool.PooledCount(), kItems);
    EXPECT_TRUE(harness.delivered.empty());

    // Completing from another thread while the owner loop runs; deliveries must still arrive on
    // the owner thread.
    std::thread completer([&] { sink.CompleteAll(); });
    harness.RunUntilDelivered(kItems);
    completer.join();
    for (const testing::Delivered& item : harness.delivered) {
        EXPECT_EQ(item.status, WorkItemStatus::Completed);
        EXPECT_TRUE(item.onOwnerThread);
        // Every item ran on the same thread, the one runner.
        EXPECT_EQ(item.executedOn, harness.delivered.front().executedOn);
    }
    EXPECT_EQ(harness.pool.ExecutingCount(), 0);
    EXPECT_EQ(harness.pool.PooledCount(), 0);
}

TEST(DeferredRun, AFreedPlaceGoesToTheNextWaitingItemWhileTheRunGoesOn) {
    PoolHarness harness;
    harness.pool.SetMaxPooled(2);
    constexpr std::size_t kFreeing = 6;
    CompletionSink freeing(kFreeing);
    for (std::size_t i = 0; i < kFreeing; ++i) {
        harness.pool.QueueWorkItem(std::make_unique<DeferringItem>(freeing, Place::kFreed));
    }
    // Each freed its place, so all six run at once although only two places exist.
    freeing.AwaitAll();
    EXPECT_EQ(harness.pool.PooledCount(), 0);
    EXPECT_EQ(harness.pool.ExecutingCount(), static_cast<int>(kFreeing));

    // Items that keep their places fill the two there are; the third waits for one.
    CompletionSink keeping;
    for (int i = 0; i < 3; ++i) {
        harness.pool.QueueWorkItem(std::make_unique<DeferringItem>(keeping));
    }
    keeping.Await(2);
    EXPECT_EQ(harness.pool.PooledCount(), 2);
    EXPECT_EQ(harness.pool.QueuedCount(), 1);
    EXPECT_EQ(keeping.Kept(), 2U);
    EXPECT_TRUE(harness.delivered.empty());

    // Completing the first two frees their places, so the third item runs and defers; the second
    // CompleteAll then ends it along with the six freeing items.
    keeping.CompleteAll();
    keeping.Await(3);
    std::thread completer([&] {
        keeping.CompleteAll();
        freeing.CompleteAll();
    });
    harness.RunUntilDelivered(kFreeing + 3);
    completer.join();
    for (const testing::Delivered& item : harness.delivered) {
        EXPECT_EQ(item.status, WorkItemStatus::Completed);
    }
    EXPECT_EQ(harness.pool.ExecutingCount(), 0);
    EXPECT_EQ(harness.pool.PooledCount(), 0);
}

TEST(DeferredRun, DestructionWaitsForDeferredRunsAndFreesTheirItems) {
    constexpr int kItems = 20;
    CompletionSink sink(kItems);
    // Declared outside the block so it can be joined after the pool is destroyed; the sink it uses
    // outlives both.
    std::thread completer;
    {
        EventLoop loop;
        WorkItemPool pool(loop);
        for (int i = 0; i < kItems; ++i) {
            pool.QueueWorkItem(std::make_unique<DeferringItem>(sink));
        }
        sink.AwaitAll();
        // Completes while the pool is being destroyed, or before.
        completer = std::thread([&] { sink.CompleteAll(); });
    }
    completer.join();
    // No item is left alive, so the pool freed every item whose completion came during or before
    // its destruction.
    EXPECT_EQ(gLiveItems, 0);
}

TEST(DeferredRun, AnItemRunOutsideAPoolCannotDefer) {
    class Probe : public WorkItem {
      public:
        // Outside a pool, DeferCompletion gives an empty completion that tests false.
        bool Deferred() { return static_cast<bool>(DeferCompletion()); }
    } probe;
    EXPECT_FALSE(probe.Deferred());
}

}  // namespace
}  // namespace trevalon
