/*
 * Names each item outcome and runs one item's Execute under a pool, recording how the run ended.
 * RunExecute marks the item Completed, then puts the pool's run end and a flag on the worker's
 * stack where DeferCompletion can reach them, and calls Execute. DeferCompletion, called inside
 * Execute, sets that flag and moves the run end into a WorkItemCompletion, after which the worker
 * must not touch the item again. That completion later reports to the pool through WorkItemRunEnd,
 * first optionally giving back the item's place, then ending the run.
 */
#include "engine/pool/work_item.h"

#include <exception>
#include <utility>

namespace trevalon {

std::string_view WorkItemStatusText(WorkItemStatus status) {
    switch (status) {
        case WorkItemStatus::Completed:
            return "Completed.";
        case WorkItemStatus::PostTimedOut:
            return "Timed out waiting on thread queue.";
        case WorkItemStatus::ControlQueueFull:
            return "Thread queue is full.";
        case WorkItemStatus::ExecuteRaised:
            return "Work item raised an exception.";
        case WorkItemStatus::StartFailed:
            return "QueueUserWorkItem failed.";
        case WorkItemStatus::Cancelled:
            return "Work item was canceled.";
        case WorkItemStatus::Rejected:
            return "Server is busy.";
        case WorkItemStatus::PostFailed:
            // PostFailed has no text of its own and falls through to the unknown-error text, as
            // does any value outside the enumeration.
            break;
    }
    return "Unknown error has occured.";
}

WorkItem::~WorkItem() = default;

void WorkItem::Execute() {}

bool WorkItem::RunExecute(WorkItemRunEnd* end) {
    // Set before Execute, so a run that returns normally ends Completed with an empty message.
    Finish(WorkItemStatus::Completed, {});
    // On the worker's stack: once deferred, the item may already be gone when Execute returns.
    bool deferred = false;
    runEnd_ = end;
    deferred_ = &deferred;
    try {
        Execute();
    } catch (const std::exception& error) {
        // Once the run was deferred, its completion may already have ended it and the item may be
        // gone, so the error is not written to the item.
        if (!deferred) {
            Finish(WorkItemStatus::ExecuteRaised, error.what());
        }
    } catch (...) {
        if (!deferred) {
            Finish(WorkItemStatus::ExecuteRaised, {});
        }
    }
    // A deferred run had both pointers cleared by DeferCompletion; clearing them here as well
    // makes DeferCompletion outside a run return an empty completion.
    if (!deferred) {
        runEnd_ = nullptr;
        deferred_ = nullptr;
    }
    return deferred;
}

WorkItemCompletion WorkItem::DeferCompletion() {
    // The first call clears both pointers, so a second call in the same Execute, or any call
    // outside a pool run, gets an empty completion.
    if (runEnd_ == nullptr || deferred_ == nullptr || *deferred_) {
        return {};
    }
    *deferred_ = true;
    WorkItemRunEnd* end = runEnd_;
    runEnd_ = nullptr;
    deferred_ = nullptr;
    return WorkItemCompletion(this, end);
}

WorkItemCompletion::WorkItemCompletion(WorkItemCompletion&& other) noexcept
    : item_(std::exchange(other.item_, nullptr)),
      end_(std::exchange(other.end_, nullptr)),
      placeFreed_(std::exchange(other.placeFreed_, false)) {}

// The completion held so far is completed before taking the other's, so assigning over a live
// completion ends that run instead of losing it.
WorkItemCompletion& WorkItemCompletion::operator=(WorkItemCompletion&& other) noexcept {
    if (this != &other) {
        Complete();
        item_ = std::exchange(other.item_, nullptr);
        end_ = std::exchange(other.end_, nullptr);
        placeFreed_ = std::exchange(other.placeFreed_, false);
    }
    return *this;
}

WorkItemCompletion::~WorkItemCompletion() {
    Complete();
}

// placeFreed_ keeps FreeDeferredPlace to one call per run, and Complete passes it on so the pool
// knows whether the place was already given back.
void WorkItemCompletion::FreePlace() noexcept {
    if (item_ != nullptr && !placeFreed_) {
        placeFreed_ = true;
        end_->FreeDeferredPlace();
    }
}

// Each exchange empties this object before the call, so a later Complete, the destructor or a
// moved-from object does nothing.
void WorkItemCompletion::Complete() noexcept {
    if (item_ != nullptr) {
        std::exchange(end_, nullptr)
            ->EndDeferredRun(std::exchange(item_, nullptr), std::exchange(placeFreed_, false));
    }
}

void WorkItem::Finish(WorkItemStatus status, std::string message) {
    status_ = status;
    statusMessage_ = std::move(message);
}

}  // namespace trevalon
