/*
 * One waiter blocks until a reply arrives or the wait is released. SetReply records the status and
 * message id, while Release sets the event without a reply. Reset clears both flags before the
 * next request.
 */
#include "engine/smpp/reply_event.h"

#include <chrono>

namespace trevalon {

void ReplyEvent::Reset() {
    MutexLock lock(mutex_);
    set_ = false;
    replied_ = false;
}

void ReplyEvent::SetReply(std::int32_t status, std::string messageId) {
    {
        MutexLock lock(mutex_);
        set_ = true;
        replied_ = true;
        status_ = status;
        messageId_ = std::move(messageId);
    }
    changed_.notify_all();
}

void ReplyEvent::Release() {
    {
        MutexLock lock(mutex_);
        set_ = true;
    }
    changed_.notify_all();
}

std::int32_t ReplyEvent::WaitReply(int timeoutMs, std::string* messageId) {
    MutexLock lock(mutex_);
    const bool set =
        lock.WaitFor(changed_, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                     [this]() REQUIRES(mutex_) { return set_; });
    // Release leaves replied_ false, so a released wait returns -1 just like a time-out. A
    // negative timeoutMs does not wait at all.
    if (!set || !replied_) {
        return -1;
    }
    if (messageId != nullptr) {
        *messageId = messageId_;
    }
    return status_;
}

}  // namespace trevalon
