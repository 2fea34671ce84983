/*
 * Carries finished items and error reports from the pool's threads to the owner thread. Posts go
 * into a PoolResponseChannel, and only the post that finds the owner not yet woken queues a Drain
 * task on the owner loop. Drain takes messages one at a time and hands each to Deliver until Take
 * finds none, which re-arms the wake-up. Release stops delivery by clearing pool_ and deletes the
 * items left in the closed channel.
 */
#include "engine/pool/pool_delivery.h"

#include <utility>

#include "engine/pool/work_item.h"

namespace trevalon {

PoolDelivery::PoolDelivery(OwnerLoop& owner, WorkItemPool& pool) : owner_(owner), pool_(&pool) {}

bool PoolDelivery::PostItemDone(WorkItem* item) {
    return Post(ResponseMessage{ResponseMessage::Kind::ItemDone, 0, item, {}});
}

bool PoolDelivery::PostError(std::int32_t code, std::string text) {
    return Post(ResponseMessage{ResponseMessage::Kind::Error, code, nullptr, std::move(text)});
}

void PoolDelivery::SetOnWorkItemDone(WorkItemDoneHandler handler) {
    onWorkItemDone_ = std::move(handler);
}

void PoolDelivery::SetOnPoolError(PoolErrorHandler handler) {
    onPoolError_ = std::move(handler);
}

void PoolDelivery::Release() {
    pool_ = nullptr;
    // Error messages carry a null item, so deleting theirs does nothing.
    for (ResponseMessage& message : channel_.Close()) {
        delete message.item;
    }
}

bool PoolDelivery::Post(ResponseMessage message) {
    switch (channel_.Post(std::move(message))) {
        case PoolResponseChannel::PostResult::Posted:
            return true;
        case PoolResponseChannel::PostResult::PostedWakeOwner:
            // Later posts ride on the drain this one queues.
            WakeOwner();
            return true;
        case PoolResponseChannel::PostResult::Closed:
            break;
    }
    return false;
}

void PoolDelivery::WakeOwner() {
    // The task holds a shared reference, so this object outlives the pool until the task has run.
    owner_.Post([self = shared_from_this()] { self->Drain(); });
}

void PoolDelivery::Drain() {
    // A handler that runs a nested loop must not see later messages overtake its own: the
    // outer drain goes on with them once the handler has returned.
    if (delivering_ || pool_ == nullptr) {
        return;
    }
    delivering_ = true;
    try {
        // Re-checked for each message because a handler may call Release.
        while (pool_ != nullptr) {
            std::optional<ResponseMessage> message = channel_.Take();
            if (!message) {
                break;
            }
            Deliver(*message);
        }
    } catch (...) {
        // The messages behind the one whose handler raised get a drain of their own.
        delivering_ = false;
        WakeOwner();
        throw;
    }
    delivering_ = false;
}

void PoolDelivery::Deliver(ResponseMessage& message) {
    if (message.kind == ResponseMessage::Kind::ItemDone) {
        // Destroys the item after the handler, even when the handler raises.
        const std::unique_ptr<WorkItem> item(message.item);
        if (onWorkItemDone_) {
            onWorkItemDone_(*pool_, *item);
        }
    } else if (onPoolError_) {
        onPoolError_(*pool_, message.code, message.text);
    }
}

}  // namespace trevalon
