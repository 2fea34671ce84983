/*
 * A fixed ring of control messages that many posting threads share with one reader, all under one
 * mutex. Item-done and place-freed messages go first: other posters hold back while any of them
 * waits for room. Receive drains everything at once. While the ring is empty it can nap to gather
 * a batch, and posters wake it only when the ring is half full. After Close, posting fails and
 * TakeRemaining collects what was left.
 */
#include "engine/pool/pool_control_channel.h"

namespace trevalon {
namespace {

// Blocked posters recheck at this interval even when no notification comes.
constexpr std::chrono::milliseconds kFullChannelRetry{1};

}  // namespace

bool PoolControlChannel::Post(const ControlMessage& message) {
    const bool itemDone = message.kind == ControlMessage::Kind::ItemDone ||
                          message.kind == ControlMessage::Kind::PlaceFreed;
    std::size_t& waiting = itemDone ? waitingItemDone_ : waitingOthers_;
    std::condition_variable& room = itemDone ? roomForItemDone_ : roomForOthers_;
    bool wakeReader = false;
    bool wakeOthers = false;
    {
        MutexLock lock(mutex_);
        const auto mayPost = [&]() REQUIRES(mutex_) {
            // Other messages may take a free slot only when no item-done poster is waiting for
            // one.
            return count_ < kCapacity && (itemDone || waitingItemDone_ == 0);
        };
        while (!closed_ && !mayPost()) {
            ++waiting;
            lock.WaitFor(room, kFullChannelRetry);
            --waiting;
        }
        if (closed_) {
            return false;
        }
        // The tail follows head_ by count_ slots and wraps around the ring's end.
        ring_[(head_ + count_) % kCapacity] = message;
        ++count_;
        // One wake-up is enough for everything posted until the reader runs.
        // A napping reader is woken only when the channel fills: senders must not wait for room.
        wakeReader = readerWaiting_ || (readerNapping_ && count_ == kCapacity / 2);
        readerWaiting_ = false;
        // When the last waiting item-done poster has posted and room is left, posters held back
        // behind it may try again.
        wakeOthers = itemDone && waitingItemDone_ == 0 && waitingOthers_ > 0 && count_ < kCapacity;
    }
    if (wakeReader) {
        arrived_.notify_one();
    }
    if (wakeOthers) {
        roomForOthers_.notify_all();
    }
    return true;
}

void PoolControlChannel::Receive(std::deque<ControlMessage>& inbox, std::optional<Deadline> until,
                                 std::chrono::microseconds nap) {
    bool wakeItemDone = false;
    bool wakeOthers = false;
    {
        MutexLock lock(mutex_);
        // Napping lets messages pile up without a wake-up for each. It ends at half capacity, on
        // close, or at the earlier of the nap's end and `until`.
        if (count_ == 0 && nap > std::chrono::microseconds::zero()) {
            Deadline napEnd = std::chrono::steady_clock::now() + nap;
            if (until && *until < napEnd) {
                napEnd = *until;
            }
            readerNapping_ = true;
            lock.WaitUntil(arrived_, napEnd, [this]() REQUIRES(mutex_) {
                return count_ >= kCapacity / 2 || closed_;
            });
            readerNapping_ = false;
        }
        // From here every Post notifies, so the wait below sees the next message at once.
        readerWaiting_ = true;
        if (until) {
            // At the deadline this can return with nothing in the ring, and the inbox is then left
            // unchanged.
            lock.WaitUntil(arrived_, *until, [this]() REQUIRES(mutex_) { return count_ > 0; });
        } else {
            lock.Wait(arrived_, [this]() REQUIRES(mutex_) { return count_ > 0; });
        }
        readerWaiting_ = false;
        for (; count_ > 0; --count_) {
            inbox.push_back(ring_[head_]);
            head_ = (head_ + 1) % kCapacity;
        }
        // The ring is now empty. Item-done posters are woken first, and the others only when no
        // item-done poster waits.
        wakeItemDone = waitingItemDone_ > 0;
        wakeOthers = !wakeItemDone && waitingOthers_ > 0;
    }
    if (wakeItemDone) {
        roomForItemDone_.notify_all();
    }
    if (wakeOthers) {
        roomForOthers_.notify_all();
    }
}

void PoolControlChannel::Close() {
    {
        MutexLock lock(mutex_);
        // Posters blocked in Post wake up, see this, and return false.
        closed_ = true;
    }
    roomForItemDone_.notify_all();
    roomForOthers_.notify_all();
}

bool PoolControlChannel::Closed() const {
    MutexLock lock(mutex_);
    return closed_;
}

// Drains without waiting, for the messages still in the ring once the reader stops receiving.
std::vector<ControlMessage> PoolControlChannel::TakeRemaining() {
    MutexLock lock(mutex_);
    std::vector<ControlMessage> remaining;
    remaining.reserve(count_);
    for (; count_ > 0; --count_) {
        remaining.push_back(ring_[head_]);
        head_ = (head_ + 1) % kCapacity;
    }
    return remaining;
}

std::size_t PoolControlChannel::WaitingSenders() const {
    MutexLock lock(mutex_);
    return waitingItemDone_ + waitingOthers_;
}

}  // namespace trevalon
