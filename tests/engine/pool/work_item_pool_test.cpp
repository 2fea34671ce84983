/*
 * Tests a pool that runs work items on worker threads and hands each finished item back on the
 * event loop's owner thread, with a status and a message. PoolHarness owns the loop and pool,
 * queues TestItems and runs the loop until a given number of Delivered records has arrived.
 * gLiveItems counts items still alive, so tests can check that every item is freed. Gates and
 * latches hold chosen items inside Execute, which lets the tests observe limits on running count,
 * queue length and waiting time, as well as cancellation and destruction, at fixed points.
 */
#include <algorithm>
#include <latch>
#include <numeric>
#include <stdexcept>
#include <system_error>

#include <gtest/gtest.h>

#include "engine/pool/work_item_pool.h"
#include "tests/engine/pool/pool_test_support.h"

namespace trevalon {
namespace {

using testing::Delivered;
using testing::Gate;
using testing::gLiveItems;
using testing::PoolHarness;
using testing::TestItem;

// Keeps delivery order, so tests compare the order in which the owner thread received items, not
// the order in which they were queued.
std::vector<std::int32_t> DeliveredIds(const std::vector<Delivered>& delivered) {
    std::vector<std::int32_t> ids;
    for (const Delivered& item : delivered) {
        ids.push_back(item.id);
    }
    return ids;
}

// Builds the ids a fresh pool hands out, which start at 1 and rise by one: OneTo(3) is {1, 2, 3}
// and OneTo(0) is empty.
std::vector<std::int32_t> OneTo(std::int32_t last) {
    std::vector<std::int32_t> ids(static_cast<std::size_t>(last));
    std::iota(ids.begin(), ids.end(), 1);
    return ids;
}

TEST(WorkItemStatus, DescriptionTexts) {
    EXPECT_EQ(WorkItemStatusText(WorkItemStatus::Completed), "Completed.");
    EXPECT_EQ(WorkItemStatusText(WorkItemStatus::PostFailed), "Unknown error has occured.");
    EXPECT_EQ(WorkItemStatusText(WorkItemStatus::PostTimedOut),
              "Timed out waiting on thread queue.");
    EXPECT_EQ(WorkItemStatusText(WorkItemStatus::ControlQueueFull), "Thread queue is full.");
    EXPECT_EQ(WorkItemStatusText(WorkItemStatus::ExecuteRaised), "Work item raised an exception.");
    EXPECT_EQ(WorkItemStatusText(WorkItemStatus::StartFailed), "QueueUserWorkItem failed.");
    EXPECT_EQ(WorkItemStatusText(WorkItemStatus::Cancelled), "Work item was canceled.");
    EXPECT_EQ(WorkItemStatusText(WorkItemStatus::Rejected), "Server is busy.");
    // A number cast to the enum outside these cases gets the same fallback text as PostFailed.
    EXPECT_EQ(WorkItemStatusText(static_cast<WorkItemStatus>(8)), "Unknown error has occured.");
}

TEST(WorkItemPool, RunsItemsOnWorkersAndDeliversThemOnTheOwnerInFinishingOrder) {
    {
        PoolHarness harness;
        // A fresh pool has 0 for pooled count, queue length and queued time, and 30 for the wait
        // on terminate.
        EXPECT_EQ(harness.pool.MaxPooled(), 0);
        EXPECT_EQ(harness.pool.MaxQueueLength(), 0);
        EXPECT_EQ(harness.pool.MaxQueuedTime(), 0);
        EXPECT_EQ(harness.pool.MaxWaitOnTerminate(), 30);
        // Limits the pool to one running item while the queue-length and waiting-time limits stay
        // at 0.
        harness.pool.SetMaxPooled(1);
        const TimePoint before = EngineClock().Now();
        std::vector<std::int32_t> returned;
        for (int i = 0; i < 50; ++i) {
            // Queue returns the id given to the item, so the returned list shows that ids start at
            // 1 and have no gaps.
            returned.push_back(harness.Queue());
        }
        harness.RunUntilDelivered(50);
        EXPECT_EQ(returned, OneTo(50));
        // One at a time: finishing order is queueing order.
        EXPECT_EQ(DeliveredIds(harness.delivered), OneTo(50));
        for (const Delivered& item : harness.delivered) {
            EXPECT_EQ(item.status, WorkItemStatus::Completed);
            EXPECT_EQ(item.message, "");
            EXPECT_TRUE(item.executed);
            EXPECT_TRUE(item.onOwnerThread);
            // Execute ran on a worker, while delivery came on the owner thread, which is this test
            // thread running the loop.
            EXPECT_NE(item.executedOn, std::this_thread::get_id());
        }
        EXPECT_EQ(harness.pool.ExecutingCount(), 0);
        EXPECT_EQ(harness.pool.PooledCount(), 0);
        EXPECT_EQ(harness.pool.QueuedCount(), 0);
        // Zero live items shows that every delivered item has already been freed.
        EXPECT_EQ(gLiveItems, 0);

        TimePoint queuedAt{};
        // This handler stops the loop at the first finished item, so Run below returns after the
        // one extra item and its QueuedAt can be read.
        harness.pool.SetOnWorkItemDone([&](WorkItemPool&, WorkItem& item) {
            queuedAt = item.QueuedAt();
            harness.loop.Stop();
        });
        harness.Queue();
        harness.loop.Run();
        // QueuedAt comes from the engine clock, so it lies between the time read before queueing
        // and now.
        EXPECT_GE(queuedAt, before);
        EXPECT_LE(queuedAt, EngineClock().Now());
    }
    // Checked again after the harness is gone, so no item outlives the pool.
    EXPECT_EQ(gLiveItems, 0);
}

TEST(WorkItemPool, AnErrorRaisedByExecuteBecomesTheStatusMessage) {
    PoolHarness harness;
    // A std::exception gives its what() text as the message; the int thrown below carries no text
    // and leaves the message empty.
    harness.Queue([] { throw std::runtime_error("disk on fire"); });
    harness.Queue([] { throw 42; });
    harness.RunUntilDelivered(2);
    ASSERT_EQ(harness.delivered.size(), 2u);
    // With no pooled limit, both items may run together and finish in either order, so they are
    // sorted by id before checking.
    std::sort(harness.delivered.begin(), harness.delivered.end(),
              [](const Delivered& a, const Delivered& b) { return a.id < b.id; });
    EXPECT_EQ(harness.delivered[0].status, WorkItemStatus::ExecuteRaised);
    EXPECT_EQ(harness.delivered[0].message, "disk on fire");
    EXPECT_EQ(harness.delivered[1].status, WorkItemStatus::ExecuteRaised);
    EXPECT_EQ(harness.delivered[1].message, "");
    EXPECT_EQ(harness.pool.ExecutingCount(), 0);
}

TEST(WorkItemPool, AFullQueueRefusesAtOnceAndTheRefusedItemStillHasItsId) {
    PoolHarness harness;
    harness.pool.SetMaxPooled(1);
    harness.pool.SetMaxQueueLength(2);
    Gate gate;
    // The latch makes sure item 1 is running rather than waiting before the others are queued, so
    // items 2 and 3 alone fill the waiting list of length 2.
    std::latch started(1);
    harness.Queue([&] {
        started.count_down();
        gate.Wait();
    });
    started.wait();
    harness.Queue();
    harness.Queue();
    // Item 4 finds the waiting list full and is refused at once, yet Queue still returns its id,
    // 4.
    EXPECT_EQ(harness.Queue(), 4);
    // Only the refusal can arrive now, because item 1 holds the single worker and items 2 and 3
    // wait behind it.
    harness.RunUntilDelivered(1);
    ASSERT_EQ(harness.delivered.size(), 1u);
    EXPECT_EQ(harness.delivered[0].id, 4);
    EXPECT_EQ(harness.delivered[0].status, WorkItemStatus::Rejected);
    EXPECT_EQ(harness.delivered[0].message, "Execution queue is too long.");
    EXPECT_FALSE(harness.delivered[0].executed);
    // The counts still show 2 waiting, 1 pooled and 1 executing, so the refused item left no
    // trace.
    EXPECT_EQ(harness.pool.QueuedCount(), 2);
    EXPECT_EQ(harness.pool.PooledCount(), 1);
    EXPECT_EQ(harness.pool.ExecutingCount(), 1);

    gate.Open();
    harness.RunUntilDelivered(4);
    // The refusal came first; the rest finish in queueing order because one worker runs them.
    EXPECT_EQ(DeliveredIds(harness.delivered), (std::vector<std::int32_t>{4, 1, 2, 3}));
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(harness.delivered[i].status, WorkItemStatus::Completed);
        EXPECT_TRUE(harness.delivered[i].executed);
    }
}

TEST(WorkItemPool, ItemsWaitingTooLongExpireOneAfterAnotherWithoutRunning) {
    PoolHarness harness;
    harness.pool.SetMaxPooled(1);
    // Waiting items expire once they have waited past this limit while item 1 blocks the only
    // worker.
    harness.pool.SetMaxQueuedTime(1);
    Gate gate;
    harness.Queue([&] { gate.Wait(); });
    harness.Queue();
    harness.Queue();
    harness.RunUntilDelivered(2);
    ASSERT_EQ(harness.delivered.size(), 2u);
    EXPECT_EQ(DeliveredIds(harness.delivered), (std::vector<std::int32_t>{2, 3}));
    for (const Delivered& item : harness.delivered) {
        EXPECT_EQ(item.status, WorkItemStatus::Rejected);
        EXPECT_EQ(item.message, "Maximum wait time exceeded.");
        EXPECT_FALSE(item.executed);
    }
    gate.Open();
    // Item 4 is queued after the gate opens, so it is delivered after item 1 and completes.
    harness.Queue();
    harness.RunUntilDelivered(4);
    EXPECT_EQ(DeliveredIds(harness.delivered), (std::vector<std::int32_t>{2, 3, 1, 4}));
    EXPECT_EQ(harness.delivered[3].status, WorkItemStatus::Completed);
}

TEST(WorkItemPool, CancelEndsWaitingItemsUnrunAndRunningOnesAsCancelled) {
    PoolHarness harness;
    harness.pool.SetMaxPooled(1);
    Gate gate;
    // Ensures item 1 is executing before the cancel, so the cancel finds one running item and two
    // waiting.
    std::latch started(1);
    harness.Queue([&] {
        started.count_down();
        gate.Wait();
    });
    started.wait();
    harness.Queue();
    harness.Queue();
    // Waiting items are ended as Cancelled without running; the running item keeps its worker
    // until Execute returns.
    harness.pool.CancelAllWorkItems();
    harness.RunUntilDelivered(2);
    // The waiting list is cancelled from its tail.
    EXPECT_EQ(DeliveredIds(harness.delivered), (std::vector<std::int32_t>{3, 2}));
    for (const Delivered& item : harness.delivered) {
        EXPECT_EQ(item.status, WorkItemStatus::Cancelled);
        EXPECT_EQ(item.message, "");
        EXPECT_FALSE(item.executed);
    }
    // Item 1 is still inside Execute, so it still counts as executing and has not been delivered.
    EXPECT_EQ(harness.pool.ExecutingCount(), 1);

    gate.Open();
    harness.RunUntilDelivered(3);
    EXPECT_EQ(harness.delivered[2].id, 1);
    // Item 1 finishes its Execute but is still delivered as Cancelled, with executed set to true.
    EXPECT_EQ(harness.delivered[2].status, WorkItemStatus::Cancelled);
    EXPECT_TRUE(harness.delivered[2].executed);

    // A cancel concerns the items there were; later ones run as usual.
    harness.Queue();
    harness.RunUntilDelivered(4);
    EXPECT_EQ(harness.delivered[3].id, 4);
    EXPECT_EQ(harness.delivered[3].status, WorkItemStatus::Completed);
    EXPECT_TRUE(harness.delivered[3].executed);
}

TEST(WorkItemPool, WithoutLimitsEverythingRunsAtOnceAndNothingExpires) {
    PoolHarness harness;
    constexpr int kTogether = 64;
    // The latch releases only when all 64 items are inside Execute at the same time, so the pool
    // must run them all at once.
    std::latch allRunning(kTogether);
    for (int i = 0; i < kTogether; ++i) {
        harness.Queue([&] { allRunning.arrive_and_wait(); });
    }
    constexpr int kBurst = 2000;
    // With queue length and queued time left at 0, none of these 2000 items may be refused or
    // expire.
    for (int i = 0; i < kBurst; ++i) {
        harness.Queue();
    }
    harness.RunUntilDelivered(kTogether + kBurst);
    for (const Delivered& item : harness.delivered) {
        ASSERT_EQ(item.status, WorkItemStatus::Completed) << item.id;
        ASSERT_TRUE(item.executed);
    }
}

TEST(WorkItemPool, NoMoreThanMaxPooledItemsRunAtOneTime) {
    PoolHarness harness;
    harness.pool.SetMaxPooled(3);
    // running counts the items inside Execute right now; mostRunning keeps the highest count seen.
    std::atomic<int> running{0};
    std::atomic<int> mostRunning{0};
    const auto measure = [&] {
        const int now = ++running;
        int seen = mostRunning.load();
        // On failure, compare_exchange_weak reloads seen, so the loop repeats until mostRunning is
        // at least now; with running at 2 and mostRunning at 1, it stores 2.
        while (seen < now && !mostRunning.compare_exchange_weak(seen, now)) {
        }
        // Read while this item still runs, so PooledCount includes it.
        EXPECT_LE(harness.pool.PooledCount(), 3);
    };
    // The first three items wait for each other, which forces three at once and makes the maximum
    // exactly 3 rather than merely at most 3.
    std::latch firstThree(3);
    for (int i = 0; i < 3; ++i) {
        harness.Queue([&] {
            measure();
            firstThree.arrive_and_wait();
            --running;
        });
    }
    for (int i = 0; i < 40; ++i) {
        harness.Queue([&] {
            measure();
            --running;
        });
    }
    harness.RunUntilDelivered(43);
    // A fourth item running at the same time would have raised mostRunning above 3.
    EXPECT_EQ(mostRunning, 3);
}

TEST(WorkItemPool, IdsFromFourQueueingThreadsRunFromOneWithoutGaps) {
    PoolHarness harness;
    harness.pool.SetMaxPooled(4);
    // A cap of 50 waiting items makes the flood refuse some items, and these must still use up
    // their ids.
    harness.pool.SetMaxQueueLength(50);
    constexpr int kThreads = 4;
    constexpr int kEach = 2500;
    std::vector<std::vector<std::int32_t>> returned(kThreads);
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        // Each producer calls QueueWorkItem from its own thread while this thread runs the loop
        // that delivers.
        producers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                returned[static_cast<std::size_t>(t)].push_back(
                    harness.pool.QueueWorkItem(std::make_unique<TestItem>()));
            }
        });
    }
    // The loop runs until all 10000 items, completed or refused, are delivered; the producers are
    // joined only after that.
    harness.RunUntilDelivered(kThreads * kEach);
    for (auto& producer : producers) {
        producer.join();
    }
    std::vector<std::int32_t> all;
    for (const auto& ids : returned) {
        // The ids one thread gets rise in its own call order, even though the four threads
        // interleave.
        EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
        all.insert(all.end(), ids.begin(), ids.end());
    }
    std::sort(all.begin(), all.end());
    // Together, the four lists hold 1 to 10000 with no gap and no duplicate.
    EXPECT_EQ(all, OneTo(kThreads * kEach));
    std::vector<std::int32_t> delivered = DeliveredIds(harness.delivered);
    std::sort(delivered.begin(), delivered.end());
    EXPECT_EQ(delivered, OneTo(kThreads * kEach));
    for (const Delivered& item : harness.delivered) {
        ASSERT_TRUE(item.onOwnerThread);
        // The only failure allowed is the queue-length refusal.
        ASSERT_TRUE(item.status == WorkItemStatus::Completed ||
                    (item.status == WorkItemStatus::Rejected &&
                     item.message == "Execution queue is too long."));
    }
}

TEST(WorkItemPool, NoWorkerForAnItemEndsItWithThePlatformsText) {
    PoolWorkerOptions workers;
    // Every attempt to start a worker fails with EAGAIN as a std::system_error.
    workers.startThread = [](std::function<void()>) -> std::thread {
        throw std::system_error(EAGAIN, std::system_category());
    };
    PoolHarness harness(std::move(workers));
    harness.Queue();
    harness.Queue();
    harness.RunUntilDelivered(2);
    for (const Delivered& item : harness.delivered) {
        EXPECT_EQ(item.status, WorkItemStatus::StartFailed);
        // The message is the system's text for the error code, not a fixed pool text.
        EXPECT_EQ(item.message, "Resource temporarily unavailable");
        EXPECT_FALSE(item.executed);
    }
    // Failed items leave nothing pooled or waiting behind.
    EXPECT_EQ(harness.pool.PooledCount(), 0);
    EXPECT_EQ(harness.pool.QueuedCount(), 0);
}

TEST(WorkItemPool, ASchedulerErrorIsReportedAndThePoolTakesNoMoreWork) {
    {
        PoolWorkerOptions workers;
        // A std::runtime_error, unlike the std::system_error above, is treated as a failure of the
        // pool itself rather than of one item.
        workers.startThread = [](std::function<void()>) -> std::thread {
            throw std::runtime_error("QueueUserWorkItem is not available");
        };
        PoolHarness harness(std::move(workers));
        std::vector<std::pair<int, std::string>> errors;
        harness.pool.SetOnPoolError([&](WorkItemPool& pool, int code, const std::string& text) {
            EXPECT_EQ(&pool, &harness.pool);
            EXPECT_TRUE(harness.loop.IsOwnerThread());
            errors.emplace_back(code, text);
            harness.loop.Stop();
        });
        harness.Queue();
        harness.loop.Run();
        ASSERT_EQ(errors.size(), 1u);
        // The error arrives on the owner thread with code -1 and the exception's what() text, and
        // the item is not delivered.
        EXPECT_EQ(errors[0].first, -1);
        EXPECT_EQ(errors[0].second, "QueueUserWorkItem is not available");
        EXPECT_TRUE(harness.delivered.empty());

        auto item = std::make_unique<TestItem>();
        try {
            // Once the pool has failed, queueing throws instead of refusing the item.
            harness.pool.QueueWorkItem(std::move(item));
            ADD_FAILURE() << "queued on a pool without a scheduler";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(),
                         "OrlWorkerPair: Cannot post to thread because it is not active");
        }
        // The throw leaves the item with the caller: the pointer is still set and its id is 0, so
        // no id was handed out.
        EXPECT_NE(item, nullptr);
        EXPECT_EQ(item->ID(), 0);
        try {
            harness.pool.SetMaxPooled(5);
            ADD_FAILURE() << "limit set on a pool without a scheduler";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "WorkItemPool: Failed to set thread's MaxPooled parameter.");
        }
    }
    // Both the queued item and the one kept by the caller are freed once the harness and the local
    // pointer are gone.
    EXPECT_EQ(gLiveItems, 0);
}

TEST(WorkItemPool, DestructionCancelsWaitsForRunningItemsAndFreesEveryItem) {
    // Declared outside the block so they outlive the pool; the opener thread can then still touch
    // gate during or after the pool's destruction.
    std::atomic<int> executed{0};
    bool handlerCalled = false;
    Gate gate;
    std::thread opener;
    {
        // Declared first, so the loop is destroyed after the pool that uses it; the loop is never
        // run, so no done handler can be called.
        EventLoop loop;
        WorkItemPool pool(loop);
        pool.SetMaxPooled(2);
        pool.SetOnWorkItemDone([&](WorkItemPool&, WorkItem&) { handlerCalled = true; });
        std::latch started(1);
        pool.QueueWorkItem(std::make_unique<TestItem>([&] {
            started.count_down();
            gate.Wait();
            ++executed;
        }));
        // Item 1 is executing before the 500 others are queued; with two pooled, one more may
        // start before destruction.
        started.wait();
        for (int i = 0; i < 500; ++i) {
            pool.QueueWorkItem(std::make_unique<TestItem>([&] { ++executed; }));
        }
        // Opens while the pool is being destroyed, or before: either way the destruction
        // waits for the running item.
        opener = std::thread([&] { gate.Open(); });
    }
    // Joined only after the block, because the pool's destructor cannot return until the gate
    // opens and item 1 finishes.
    opener.join();
    EXPECT_FALSE(handlerCalled);
    // At least item 1 completed; how many of the 500 ran depends on timing.
    EXPECT_GE(executed, 1);
    EXPECT_EQ(gLiveItems, 0);
}

TEST(WorkItemPool, ARaisingHandlerLosesNoLaterItem) {
    PoolHarness harness;
    harness.pool.SetMaxPooled(1);
    int errors = 0;
    // Exceptions that escape a handler on the loop come here instead of ending Run.
    harness.loop.SetErrorHandler([&](std::exception_ptr) { ++errors; });
    // Throws during delivery of item 2, which is still recorded as delivered, as the id list below
    // shows.
    harness.onDelivered = [](const Delivered& item) {
        if (item.id == 2) {
            throw std::runtime_error("handler failed");
        }
    };
    for (int i = 0; i < 5; ++i) {
        harness.Queue();
    }
    harness.RunUntilDelivered(5);
    EXPECT_EQ(DeliveredIds(harness.delivered), OneTo(5));
    // Exactly one error reached the loop, yet items 3 to 5 were still delivered and every item was
    // freed.
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(gLiveItems, 0);
}

}  // namespace
}  // namespace trevalon
