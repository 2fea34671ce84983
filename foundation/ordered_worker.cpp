/*
 * Runs posted items one at a time on its own thread: Post queues under the mutex, Run takes from
 * the front and calls each item unlocked, and Stop sets the flag and joins.
 */
#include "foundation/ordered_worker.h"

namespace trevalon {

// thread_ is declared last, so the mutex, queue and flag exist before Run starts.
OrderedWorker::OrderedWorker() : thread_([this] { Run(); }) {}

OrderedWorker::~OrderedWorker() {
    Stop();
}

void OrderedWorker::Post(Item item) {
    {
        MutexLock lock(mutex_);
        if (stopping_) {
            return;
        }
        items_.push_back(std::move(item));
    }
    posted_.notify_one();
}

void OrderedWorker::Stop() {
    {
        MutexLock lock(mutex_);
        stopping_ = true;
    }
    posted_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void OrderedWorker::Run() {
    for (;;) {
        Item item;
        {
            MutexLock lock(mutex_);
            lock.Wait(posted_, [this]() REQUIRES(mutex_) { return stopping_ || !items_.empty(); });
            // The queue is empty here only when stopping, so items queued before Stop still run
            // first.
            if (items_.empty()) {
                return;
            }
            item = std::move(items_.front());
            items_.pop_front();
        }
        item();
    }
}

}  // namespace trevalon
