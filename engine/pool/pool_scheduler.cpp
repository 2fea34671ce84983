/*
 * Runs the pool's scheduler thread. Main repeatedly receives control messages into inbox_ and
 * handles each one. Schedule then starts waiting items while HasRoom allows, and expires the
 * oldest once it has waited maxQueuedTime_ seconds. Items start through PoolWorkerSet::Hand
 * running PoolRunEnd::Run, and ended ones go to PoolDelivery, or are deleted once delivery is
 * released. After Stop the loop goes on until no item waits or the stop deadline passes; an
 * exception instead closes the control channel and reports the error to the owner.
 */
#include "engine/pool/pool_scheduler.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <pthread.h>

#include "engine/pool/pool_counters.h"
#include "engine/pool/pool_delivery.h"
#include "engine/pool/pool_run_end.h"
#include "engine/pool/pool_worker_set.h"
#include "foundation/engine_counters.h"

namespace trevalon {
namespace {

// The texts given to items rejected by Admit and by Schedule's expiry.
constexpr std::string_view kQueueTooLong = "Execution queue is too long.";
constexpr std::string_view kWaitedTooLong = "Maximum wait time exceeded.";
// After a pass with work, the next messages are awaited this long without wake-ups, so that a
// stream of items costs the queueing threads one wake-up per nap rather than one per item.
constexpr std::chrono::microseconds kStreamingNap{1000};
constexpr std::chrono::microseconds kNoNap{0};

// Thread names are limited to 15 characters here.
void NameThisThread(std::string_view name) {
    // pthread_setname_np refuses longer names; kThreadName's 23 characters become
    // "ThreadPoolManag", and a failure is ignored.
    const std::string shortName(name.substr(0, 15));
    pthread_setname_np(pthread_self(), shortName.c_str());
}

}  // namespace

PoolScheduler::PoolScheduler(PoolControlChannel& control, PoolDelivery& delivery,
                             PoolWorkerSet& workers, PoolRunEnd& runEnd, PoolCounters& counters)
    : control_(control),
      delivery_(delivery),
      workers_(workers),
      runEnd_(runEnd),
      counters_(counters) {
    // std::thread raises std::system_error when no thread can be started.
    thread_ = std::thread([this] { Main(); });
    // Returns only after Main has counted the latch down.
    running_.wait();
}

PoolScheduler::~PoolScheduler() {
    Join();
}

void PoolScheduler::Join() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::vector<WorkItem*> PoolScheduler::TakeHeldItems() {
    // Waiting items plus those carried by messages left unhandled after an error; items in
    // started_ are not included.
    std::vector<WorkItem*> held(waiting_.begin(), waiting_.end());
    waiting_.clear();
    for (const ControlMessage& message : inbox_) {
        if (message.item != nullptr) {
            held.push_back(message.item);
        }
    }
    inbox_.clear();
    return held;
}

void PoolScheduler::Main() {
    NameThisThread(kThreadName);
    running_.count_down();
    try {
        bool streaming = false;
        while (!ended_) {
            // Items waiting for a free place start as soon as one frees: no nap then.
            const bool napping = streaming && (waiting_.empty() || HasRoom());
            // With no deadline from NextWake, Receive waits until a message arrives.
            control_.Receive(inbox_, NextWake(), napping ? kStreamingNap : kNoNap);
            // A pass that brought messages makes the next receive nap.
            streaming = !inbox_.empty();
            // A message leaves the inbox only once handled, so an error leaves nothing unowned.
            while (!inbox_.empty()) {
                Handle(inbox_.front());
                inbox_.pop_front();
            }
            // Runs after every receive, including one that only timed out, so expiry and the stop
            // deadline are checked.
            Schedule();
            if (stopping_ && (waiting_.empty() || SteadyClock::now() >= stopDeadline_)) {
                CancelAll();
                ended_ = true;
            }
        }
        // From here on, a worker ending a run finds its ItemDone post failing and deletes the item
        // itself in PoolRunEnd::EndRun.
        control_.Close();
    } catch (const std::exception& error) {
        EndWithError(error.what());
    } catch (...) {
        EndWithError({});
    }
}

void PoolScheduler::Handle(const ControlMessage& message) {
    switch (message.kind) {
        case ControlMessage::Kind::AddItem:
            if (stopping_) {
                // Once stopping, newly added items are finished as PostTimedOut without running.
                FinishUnrun(message.item, WorkItemStatus::PostTimedOut, {});
            } else {
                Admit(message.item);
            }
            return;
        case ControlMessage::Kind::ItemDone:
            ItemDone(message.item);
            return;
        case ControlMessage::Kind::PlaceFreed:
            // The pass that follows every batch of messages starts the next waiting item.
            return;
        case ControlMessage::Kind::SetMaxPooled:
            maxPooled_ = message.value;
            // A limit of zero or below means unlimited here, and the worker set takes a ceiling of
            // 0 as kDefaultCeiling.
            workers_.SetCeiling(maxPooled_ > 0 ? static_cast<std::size_t>(maxPooled_) : 0);
            return;
        case ControlMessage::Kind::SetMaxQueuedTime:
            maxQueuedTime_ = message.value;
            return;
        case ControlMessage::Kind::SetMaxQueueLength:
            maxQueueLength_ = message.value;
            return;
        case ControlMessage::Kind::SetMaxWaitOnTerminate:
            maxWaitOnTerminate_ = message.value;
            return;
        case ControlMessage::Kind::CancelAll:
            CancelAll();
            return;
        case ControlMessage::Kind::Stop:
            BeginStopping();
            return;
    }
    // Reached only for a kind outside the enum; Main's catch then ends the thread through
    // EndWithError.
    throw std::runtime_error("Unknown message on the thread queue.");
}

void PoolScheduler::Admit(WorkItem* item) {
    // Only waiting items count, not started ones; a limit of 0 or below means none. With a limit
    // of 3 and 3 waiting, the fourth is rejected.
    if (maxQueueLength_ > 0 && waiting_.size() >= static_cast<std::size_t>(maxQueueLength_)) {
        Counters().poolRefusals.Add();
        FinishUnrun(item, WorkItemStatus::Rejected, std::string(kQueueTooLong));
        return;
    }
    waiting_.push_back(item);
    ++counters_.queued;
}

void PoolScheduler::Schedule() {
    for (;;) {
        if (waiting_.empty()) {
            return;
        }
        // HasRoom is re-read after each start, because StartHead raises pooled. With maxPooled_ 2,
        // pooled 0 and 5 waiting, two start and the third is checked for expiry.
        if (HasRoom()) {
            StartHead();
            continue;
        }
        // Only the oldest is looked at; the younger ones expire in later passes.
        if (maxQueuedTime_ <= 0) {
            return;
        }
        WorkItem* head = waiting_.front();
        // With maxQueuedTime_ 5, an item waiting since t expires at t plus 5 seconds.
        if (SteadyClock::now() < head->waitingSince_ + std::chrono::seconds(maxQueuedTime_)) {
            return;
        }
        waiting_.pop_front();
        --counters_.queued;
        FinishUnrun(head, WorkItemStatus::Rejected, std::string(kWaitedTooLong));
    }
}

void PoolScheduler::StartHead() {
    WorkItem* item = waiting_.front();
    waiting_.pop_front();
    --counters_.queued;
    {
        MutexLock lock(counters_.pooledLock);
        // Counted before handing, so the next HasRoom in this loop already sees it.
        ++counters_.pooled;
    }
    // Undoes what the start recorded if Hand raises.
    const auto takeBack = [this, item] {
        started_.erase(item);
        MutexLock lock(counters_.pooledLock);
        --counters_.pooled;
    };
    try {
        started_.insert(item);
        PoolRunEnd& runEnd = runEnd_;
        workers_.Hand([item, &runEnd] { runEnd.Run(item); });
    } catch (const std::system_error& error) {
        takeBack();
        FinishUnrun(item, WorkItemStatus::StartFailed, error.code().message());
    } catch (...) {
        takeBack();
        waiting_.push_front(item);
        ++counters_.queued;
        throw;
    }
}

void PoolScheduler::ItemDone(WorkItem* item) {
    started_.erase(item);
    // An item cancelled while started ends as Cancelled, whatever its run set.
    if (item->cancelled_.load(std::memory_order_relaxed)) {
        item->Finish(WorkItemStatus::Cancelled, {});
    }
    Finish(item);
}

void PoolScheduler::CancelAll() {
    // Running items are not interrupted; they end as cancelled when they come back.
    for (WorkItem* item : started_) {
        item->cancelled_.store(true, std::memory_order_release);
    }
    // Waiting items are finished from the youngest back, each as Cancelled.
    while (!waiting_.empty()) {
        WorkItem* item = waiting_.back();
        waiting_.pop_back();
        --counters_.queued;
        FinishUnrun(item, WorkItemStatus::Cancelled, {});
    }
}

void PoolScheduler::BeginStopping() {
    stopping_ = true;
    // A negative wait counts as 0, so the stop ends at the next pass; the default 30 gives now
    // plus 30 seconds.
    stopDeadline_ = SteadyClock::now() + std::chrono::seconds(std::max(maxWaitOnTerminate_, 0));
}

void PoolScheduler::FinishUnrun(WorkItem* item, WorkItemStatus status, std::string message) {
    item->Finish(status, std::move(message));
    Finish(item);
}

void PoolScheduler::Finish(WorkItem* item) {
    // False once delivery is released: nobody else will own the item.
    if (!delivery_.PostItemDone(item)) {
        delete item;
    }
}

void PoolScheduler::EndWithError(std::string text) {
    ended_ = true;
    // Closed first: once the owner hears of the error, queueing fails at once.
    control_.Close();
    try {
        // Called from Main's catch, so an exception here must not escape the thread.
        delivery_.PostError(-1, std::move(text));
    } catch (...) {
        // Nothing is left to report it with.
    }
}

bool PoolScheduler::HasRoom() const {
    // A limit of 0 or below means no limit; with maxPooled_ 4 and pooled 4 there is no room.
    // Workers lower pooled from their own threads.
    return maxPooled_ <= 0 || counters_.pooled.load() < maxPooled_;
}

std::optional<PoolScheduler::SteadyClock::time_point> PoolScheduler::NextWake() const {
    std::optional<SteadyClock::time_point> wake;
    // A wake is needed for expiry only when the head cannot start now; with room, Schedule has
    // already started it.
    if (!waiting_.empty() && !HasRoom() && maxQueuedTime_ > 0) {
        wake = waiting_.front()->waitingSince_ + std::chrono::seconds(maxQueuedTime_);
    }
    if (stopping_) {
        wake = wake ? std::min(*wake, stopDeadline_) : stopDeadline_;
    }
    return wake;
}

}  // namespace trevalon
