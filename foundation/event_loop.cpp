/*
 * Runs the owner thread's posted tasks and timers. Post and the timer calls only change the
 * guarded deque or map under the mutex and then wake the condition variable, so other threads may
 * call them. Run, on the owner thread, takes at most one due tick and one task per turn and calls
 * each with the mutex released. When there is nothing to do, it sleeps until the earliest due time
 * or a wake-up. What a task or tick raises goes to the error handler when one is set.
 */
#include "foundation/event_loop.h"

#include <algorithm>
#include <utility>

namespace trevalon {

EventLoop::EventLoop() : owner_(std::this_thread::get_id()) {}

EventLoop::~EventLoop() = default;

void EventLoop::Post(OwnerTask task) {
    {
        MutexLock lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

TimerId EventLoop::StartTimer(std::chrono::milliseconds interval, TimerMode mode, OwnerTask tick) {
    // A negative interval becomes zero, so such a timer is due at once.
    interval = std::max(interval, std::chrono::milliseconds::zero());
    TimerId timer = 0;
    {
        MutexLock lock(mutex_);
        // Each start takes the next ID, beginning at 1.
        timer = ++lastTimer_;
        timers_.emplace(timer, Timer{interval, mode, std::make_shared<OwnerTask>(std::move(tick)),
                                     SteadyClock::now() + interval});
    }
    wake_.notify_one();
    return timer;
}

void EventLoop::StopTimer(TimerId timer) {
    MutexLock lock(mutex_);
    // Stopping an unknown timer, or a single-shot one that has already fired, does nothing. A tick
    // Run has already taken still runs, because it holds its own shared_ptr.
    timers_.erase(timer);
}

void EventLoop::ChangeTimerInterval(TimerId timer, std::chrono::milliseconds interval) {
    {
        MutexLock lock(mutex_);
        const auto found = timers_.find(timer);
        if (found == timers_.end()) {
            return;
        }
        found->second.interval = std::max(interval, std::chrono::milliseconds::zero());
        // The next tick is counted from now, not from the old due time.
        found->second.due = SteadyClock::now() + found->second.interval;
    }
    wake_.notify_one();
}

void EventLoop::Run() {
    MutexLock lock(mutex_);
    while (!stopRequested_) {
        // A due tick and a waiting task take turns, so neither can starve the other. Both run
        // unlocked.
        bool ticked = false;
        if (const std::shared_ptr<OwnerTask> tick = TakeDueTick()) {
            lock.Unlock();
            Invoke(*tick);
            lock.Lock();
            ticked = true;
        }
        if (stopRequested_) {
            break;
        }
        bool ranTask = false;
        if (const std::optional<OwnerTask> task = TakeNextTask()) {
            lock.Unlock();
            Invoke(*task);
            lock.Lock();
            ranTask = true;
        }
        if (ticked || ranTask || stopRequested_) {
            continue;
        }
        const auto next = EarliestTimer();
        if (next == timers_.end()) {
            // With no timers, only a notify from Post, StartTimer, ChangeTimerInterval or Stop
            // ends the wait.
            lock.Wait(wake_);
        } else {
            lock.WaitUntil(wake_, next->second.due);
        }
    }
    // Cleared so that a later Run does not return at once.
    stopRequested_ = false;
}

void EventLoop::Stop() {
    {
        MutexLock lock(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_one();
}

bool EventLoop::IsOwnerThread() const {
    return std::this_thread::get_id() == owner_;
}

void EventLoop::SetErrorHandler(ErrorHandler handler) {
    errorHandler_ = std::move(handler);
}

std::shared_ptr<OwnerTask> EventLoop::TakeDueTick() {
    const auto timer = EarliestTimer();
    const auto now = SteadyClock::now();
    if (timer == timers_.end() || timer->second.due > now) {
        return nullptr;
    }
    // The next tick is planned before this one runs: a tick that stops or changes its own timer
    // has the last word, and a tick that raises still keeps a repeating timer going.
    const std::shared_ptr<OwnerTask> tick = timer->second.tick;
    if (timer->second.mode == TimerMode::kRepeating) {
        Timer& repeating = timer->second;
        // Ticks keep to the grid of the first due time. When the loop fell behind, for example a
        // 100 ms timer due at 0 and checked at 350, due becomes 100. That is still past, so it
        // moves to 450 instead of firing three ticks back to back.
        repeating.due += repeating.interval;
        if (repeating.due <= now) {
            repeating.due = now + repeating.interval;
        }
    } else {
        timers_.erase(timer);
    }
    return tick;
}

std::optional<OwnerTask> EventLoop::TakeNextTask() {
    if (tasks_.empty()) {
        return std::nullopt;
    }
    std::optional<OwnerTask> task = std::move(tasks_.front());
    tasks_.pop_front();
    return task;
}

void EventLoop::Invoke(const OwnerTask& work) {
    // Without a handler, what work raises leaves Invoke and so ends Run.
    if (!errorHandler_) {
        work();
        return;
    }
    try {
        work();
    } catch (...) {
        errorHandler_(std::current_exception());
    }
}

std::map<TimerId, EventLoop::Timer>::iterator EventLoop::EarliestTimer() {
    // Scans all timers on every call. Among equal due times the lowest ID wins, because
    // min_element keeps the first of equals and the map is ordered by ID.
    return std::min_element(timers_.begin(), timers_.end(), [](const auto& a, const auto& b) {
        return a.second.due < b.second.due;
    });
}

}  // namespace trevalon
