/*
 * Runs handed tasks on worker threads bounded by ceiling_. Hand queues each task in tasks_ and,
 * while runners_ is below runnerTarget_, wakes an idle worker or starts one; workers take tasks in
 * WorkerMain under mutex_. While tasks wait, WatcherMain periodically marks workers that have been
 * busy for blockedAfter as blocked, drops them from runners_, and adds runners in their place.
 * Idle workers retire after idleRetirement by moving to retired_, which the next Hand or the
 * destructor joins.
 */
#include "engine/pool/pool_worker_set.h"

#include <algorithm>
#include <system_error>

#include <pthread.h>

namespace trevalon {
namespace {

std::size_t RunnerTarget(std::size_t configured) {
    if (configured > 0) {
        return configured;
    }
    // hardware_concurrency may report 0, so this is at least 2: 8 cores give 8, an unknown count
    // gives 2.
    return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}

}  // namespace

PoolWorkerSet::PoolWorkerSet(PoolWorkerOptions options)
    : options_(std::move(options)), runnerTarget_(RunnerTarget(options_.runners)) {
    watcher_ = std::thread([this] { WatcherMain(); });
}

PoolWorkerSet::~PoolWorkerSet() {
    WorkerList all;
    {
        MutexLock lock(mutex_);
        // Workers still take the remaining tasks while stopping and leave once tasks_ is empty, so
        // queued work runs before the joins below.
        stopping_ = true;
        for (Worker* worker : idle_) {
            worker->wake.notify_one();
        }
        // Joined outside the lock, because exiting workers need mutex_; splice keeps the nodes in
        // place, so every self iterator stays valid.
        all.splice(all.end(), workers_);
        all.splice(all.end(), retired_);
    }
    watcherWake_.notify_one();
    watcher_.join();
    for (Worker& worker : all) {
        worker.thread.join();
    }
}

void PoolWorkerSet::SetCeiling(std::size_t threads) {
    MutexLock lock(mutex_);
    // Only AddRunner reads the ceiling; threads above a lowered ceiling keep running.
    ceiling_ = threads == 0 ? kDefaultCeiling : threads;
}

void PoolWorkerSet::Hand(Task task) {
    WorkerList retired;
    {
        MutexLock lock(mutex_);
        // Queued first so that the worker woken or started below finds it.
        tasks_.push_back(std::move(task));
        if (runners_ < runnerTarget_) {
            try {
                // A false return means the ceiling is reached; the task then waits for a busy
                // thread.
                AddRunner();
            } catch (const std::system_error&) {
                // Busy threads will come to the task; with none at all it cannot run.
                if (workers_.empty()) {
                    tasks_.pop_back();
                    throw;
                }
            } catch (...) {
                tasks_.pop_back();
                throw;
            }
        }
        // The watcher parks only while no task waits, and now has workers to watch.
        if (watcherParked_) {
            watcherWake_.notify_one();
        }
        // Retired threads are joined outside the lock, since each may still be releasing mutex_ as
        // it exits.
        retired.splice(retired.end(), retired_);
    }
    for (Worker& worker : retired) {
        worker.thread.join();
    }
}

std::size_t PoolWorkerSet::ThreadCount() const {
    MutexLock lock(mutex_);
    return workers_.size();
}

bool PoolWorkerSet::AddRunner() {
    // The most recently idle worker is reused first. The waker, not the worker, takes it off idle_
    // and counts it as a runner, because the worker uncounted itself before sleeping.
    if (!idle_.empty()) {
        Worker* worker = idle_.back();
        idle_.pop_back();
        worker->woken = true;
        ++runners_;
        worker->wake.notify_one();
        return true;
    }
    // The ceiling counts every thread, busy and blocked ones included.
    if (workers_.size() >= ceiling_) {
        return false;
    }
    // The node exists before its thread does, so the thread gets its own iterator; it is erased if
    // the start fails.
    const auto self = workers_.emplace(workers_.end());
    try {
        self->thread = options_.startThread([this, self] { WorkerMain(self); });
    } catch (...) {
        workers_.erase(self);
        throw;
    }
    ++runners_;
    return true;
}

void PoolWorkerSet::WorkerMain(WorkerList::iterator self) {
    pthread_setname_np(pthread_self(), "PoolWorker");
    Worker& me = *self;
    MutexLock lock(mutex_);
    for (;;) {
        // A runner beyond the target, left over from a blocked task that came back, steps down.
        if (!tasks_.empty() && (stopping_ || runners_ <= runnerTarget_)) {
            Task task = std::move(tasks_.front());
            tasks_.pop_front();
            me.busy = true;
            me.busySince = SteadyClock::now();
            lock.Unlock();
            task();
            // Drops the task's captured state before the lock is taken again.
            task = nullptr;
            lock.Lock();
            me.busy = false;
            if (me.blocked) {
                me.blocked = false;
                // The watcher had stopped counting it as a runner; it counts again, possibly above
                // the target.
                ++runners_;
            }
            continue;
        }
        // Leaves the runner count before sleeping or exiting.
        --runners_;
        if (stopping_) {
            return;
        }
        me.woken = false;
        idle_.push_back(&me);
        lock.WaitFor(me.wake, options_.idleRetirement,
                     [&]() REQUIRES(mutex_) { return me.woken || stopping_; });
        // Woken by AddRunner, which has already removed it from idle_ and counted it.
        if (me.woken) {
            continue;
        }
        // Timed out or stopping: the worker removes itself and counts as a runner while it
        // decides.
        idle_.erase(std::find(idle_.begin(), idle_.end(), &me));
        ++runners_;
        if (!stopping_ && tasks_.empty()) {
            --runners_;
            // Whoever hands work next, or the destructor, joins this thread.
            retired_.splice(retired_.end(), workers_, self);
            return;
        }
    }
}

void PoolWorkerSet::WatcherMain() {
    pthread_setname_np(pthread_self(), "PoolWatcher");
    MutexLock lock(mutex_);
    while (!stopping_) {
        if (tasks_.empty()) {
            watcherParked_ = true;
            lock.Wait(watcherWake_,
                      [this]() REQUIRES(mutex_) { return stopping_ || !tasks_.empty(); });
            watcherParked_ = false;
            continue;
        }
        // Looks again after blockedAfter or when woken; with 1 ms, a task busy for 1 ms or more
        // turns blocked.
        lock.WaitFor(watcherWake_, options_.blockedAfter);
        const auto now = SteadyClock::now();
        for (Worker& worker : workers_) {
            // Each busy worker is marked blocked at most once per task.
            if (worker.busy && !worker.blocked && now - worker.busySince >= options_.blockedAfter) {
                worker.blocked = true;
                --runners_;
            }
        }
        try {
            // Adds runners until the target is met, no task waits, or AddRunner finds the ceiling
            // reached.
            while (!stopping_ && !tasks_.empty() && runners_ < runnerTarget_ && AddRunner()) {
            }
        } catch (...) {
            // No thread to be had now; the next look tries again.
        }
    }
}

}  // namespace trevalon
