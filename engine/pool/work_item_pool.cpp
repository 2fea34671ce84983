/*
 * Runs work items through a scheduler thread that reads a control channel, a worker set, a
 * delivery to the owner loop, and a run end for deferred runs. Every limit and every queued item
 * reaches the scheduler as a ControlMessage on that channel. Accept stamps each item with the next
 * ID and both queue times before posting it; when the post fails, the item ends as PostTimedOut
 * and goes straight to delivery. The destructor keeps a fixed order: cancel and stop the
 * scheduler, close the channel, drop the workers, wait for deferred runs, delete items still held
 * or left in the channel, then release the delivery.
 */
#include "engine/pool/work_item_pool.h"

#include <chrono>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "engine/pool/pool_scheduler.h"
#include "foundation/clock.h"

namespace trevalon {

WorkItemPool::WorkItemPool(OwnerLoop& owner, PoolWorkerOptions workers)
    : delivery_(std::make_shared<PoolDelivery>(owner, *this)) {
    // Failing to start a thread surfaces as std::system_error and is turned into the runtime_error
    // the header promises.
    try {
        workers_ = std::make_unique<PoolWorkerSet>(std::move(workers));
        scheduler_ =
            std::make_unique<PoolScheduler>(control_, *delivery_, *workers_, runEnd_, counters_);
    } catch (const std::system_error&) {
        throw std::runtime_error("WorkItemPool: failed to create worker thread");
    }
    // Each setter posts its value, so the scheduler starts with the limits the getters report: no
    // limit for the first three and the scheduler's default wait on terminate.
    SetMaxPooled(0);
    SetMaxQueuedTime(0);
    SetMaxQueueLength(0);
    SetMaxWaitOnTerminate(PoolScheduler::kDefaultMaxWaitOnTerminate);
}

WorkItemPool::~WorkItemPool() {
    // The cancel is read before the stop: nothing that waits now is started any more.
    control_.Post(ControlMessage{ControlMessage::Kind::CancelAll, 0, nullptr});
    control_.Post(ControlMessage{ControlMessage::Kind::Stop, 0, nullptr});
    scheduler_->Join();
    // Workers that come back now find the channel closed and destroy their items themselves.
    control_.Close();
    workers_.reset();
    // Deferred completions call back into runEnd_, which uses counters_ and control_, so they must
    // all end before those members go away.
    runEnd_.AwaitDeferredRuns();
    // Items the scheduler still held and items left in the closed channel are deleted without
    // reaching OnWorkItemDone.
    for (WorkItem* item : scheduler_->TakeHeldItems()) {
        delete item;
    }
    for (const ControlMessage& message : control_.TakeRemaining()) {
        delete message.item;
    }
    delivery_->Release();
}

void WorkItemPool::SetMaxPooled(int value) {
    SendLimit(ControlMessage::Kind::SetMaxPooled, value,
              "WorkItemPool: Failed to set thread's MaxPooled parameter.");
    // The stored value changes only after the post succeeded, since SendLimit raises otherwise.
    maxPooled_ = value;
}

void WorkItemPool::SetMaxQueuedTime(int value) {
    SendLimit(ControlMessage::Kind::SetMaxQueuedTime, value,
              "WorkItemPool: Failed to set thread's MaxQueuedTime parameter.");
    maxQueuedTime_ = value;
}

void WorkItemPool::SetMaxQueueLength(int value) {
    SendLimit(ControlMessage::Kind::SetMaxQueueLength, value,
              "WorkItemPool: Failed to set thread's MaxQueueLength parameter.");
    maxQueueLength_ = value;
}

void WorkItemPool::SetMaxWaitOnTerminate(int value) {
    SendLimit(ControlMessage::Kind::SetMaxWaitOnTerminate, value,
              "WorkItemPool: Failed to set thread's MaxWaitOnTerminate parameter.");
    maxWaitOnTerminate_ = value;
}

void WorkItemPool::SetOnWorkItemDone(WorkItemDoneHandler handler) {
    delivery_->SetOnWorkItemDone(std::move(handler));
}

void WorkItemPool::SetOnPoolError(PoolErrorHandler handler) {
    delivery_->SetOnPoolError(std::move(handler));
}

std::int32_t WorkItemPool::Accept(WorkItem* accepted) {
    if (accepted == nullptr) {
        throw std::invalid_argument("QueueWorkItem: no work item");
    }
    if (control_.Closed()) {
        throw std::runtime_error("OrlWorkerPair: Cannot post to thread because it is not active");
    }
    // Pre-incrementing the atomic gives 1 to the first accepted item and a distinct ID to each
    // concurrent caller.
    const std::int32_t id = ++lastId_;
    accepted->id_ = id;
    accepted->queuedAt_ = EngineClock().Now();
    accepted->waitingSince_ = std::chrono::steady_clock::now();
    if (!control_.Post(ControlMessage{ControlMessage::Kind::AddItem, 0, accepted})) {
        // The scheduler ended while this waited for room.
        accepted->Finish(WorkItemStatus::PostTimedOut, {});
        // When delivery cannot take the item either, it is deleted here; the caller still receives
        // its ID.
        if (!delivery_->PostItemDone(accepted)) {
            delete accepted;
        }
    }
    return id;
}

void WorkItemPool::CancelAllWorkItems() {
    control_.Post(ControlMessage{ControlMessage::Kind::CancelAll, 0, nullptr});
}

void WorkItemPool::SendLimit(ControlMessage::Kind kind, int value, const char* failure) {
    if (!control_.Post(ControlMessage{kind, value, nullptr})) {
        throw std::runtime_error(failure);
    }
}

}  // namespace trevalon
