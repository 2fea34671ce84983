#include "foundation/ordered_worker.h"

namespace trevalon {

OrderedWorker::OrderedWorker() : thread_([this] { Run(); }) {}

OrderedWorker::~OrderedWorker() {
    Stop();
}

void OrderedWorker::Post(Item item) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return;
        }
        items_.push_back(std::move(item));
    }
    posted_.notify_one();
}

void OrderedWorker::Stop() {
    {
        std::lock_guard lock(mutex_);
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
            std::unique_lock lock(mutex_);
            posted_.wait(lock, [this] { return stopping_ || !items_.empty(); });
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
