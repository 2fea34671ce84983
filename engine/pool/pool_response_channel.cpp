/*
 * A mutex-guarded queue from the pool's threads to the owner. channel_ holds at most kCapacity
 * messages and overflow waits in backlog_. ownerWoken_ makes only the first post after an empty
 * Take ask for a wake-up.
 */
#include "engine/pool/pool_response_channel.h"

#include <utility>

namespace trevalon {

PoolResponseChannel::PostResult PoolResponseChannel::Post(ResponseMessage message) {
    MutexLock lock(mutex_);
    if (closed_) {
        return PostResult::Closed;
    }
    // Once backlog_ holds anything, new messages go behind it even if channel_ has room, so order
    // is kept.
    if (backlog_.empty() && channel_.size() < kCapacity) {
        channel_.push_back(std::move(message));
    } else {
        backlog_.push_back(std::move(message));
    }
    if (ownerWoken_) {
        return PostResult::Posted;
    }
    ownerWoken_ = true;
    return PostResult::PostedWakeOwner;
}

std::optional<ResponseMessage> PoolResponseChannel::Take() {
    MutexLock lock(mutex_);
    if (channel_.empty()) {
        ownerWoken_ = false;
        return std::nullopt;
    }
    std::optional<ResponseMessage> oldest(std::move(channel_.front()));
    channel_.pop_front();
    // Refilling from the backlog keeps channel_ full for as long as backlog_ is non-empty.
    if (!backlog_.empty()) {
        channel_.push_back(std::move(backlog_.front()));
        backlog_.pop_front();
    }
    return oldest;
}

std::vector<ResponseMessage> PoolResponseChannel::Close() {
    MutexLock lock(mutex_);
    closed_ = true;
    std::vector<ResponseMessage> remaining;
    remaining.reserve(channel_.size() + backlog_.size());
    // Channel first, then backlog, which gives oldest first.
    for (auto* part : {&channel_, &backlog_}) {
        for (auto& message : *part) {
            remaining.push_back(std::move(message));
        }
        part->clear();
    }
    return remaining;
}

std::size_t PoolResponseChannel::Size() const {
    MutexLock lock(mutex_);
    return channel_.size();
}

}  // namespace trevalon
