#pragma once

// The benchmarks' row pool: a work-item pool on a loop thread of its own, counting the row jobs
// that finished and failed, and the firewall line they store.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "engine/pool/work_item_pool.h"
#include "engine/rows/syslog_row_job.h"
#include "foundation/event_loop.h"
#include "foundation/syslog_vocabulary.h"

namespace trevalon {

// The pool's owner: a thread of its own that runs the loop on which completions arrive.
class RowPoolOwner {
  public:
    // `runners` as the pool takes them: 0 for its default.
    explicit RowPoolOwner(std::size_t runners) {
        std::promise<void> ready;
        thread_ = std::thread([this, runners, &ready] {
            EventLoop loop;
            PoolWorkerOptions workers;
            workers.runners = runners;
            WorkItemPool pool(loop, workers);
            pool.SetMaxPooled(500);
            pool.SetMaxQueueLength(0);
            pool.SetMaxQueuedTime(600);
            pool.SetOnWorkItemDone([this](WorkItemPool&, WorkItem& item) {
                const auto& job = static_cast<const SyslogRowJob&>(item);
                std::lock_guard lock(mutex_);
                if (item.Status() != WorkItemStatus::Completed || !job.Succeeded()) {
                    ++failed_;
                }
                if (++finished_ == awaited_) {
                    done_.notify_all();
                }
            });
            loop_ = &loop;
            pool_ = &pool;
            ready.set_value();
            loop.Run();
        });
        ready.get_future().wait();
    }
    ~RowPoolOwner() {
        loop_->Stop();
        thread_.join();
    }

    WorkItemPool& Pool() { return *pool_; }

    // Waits until `count` items have finished in all; returns how many of all failed.
    std::int64_t WaitFor(std::int64_t count) {
        std::unique_lock lock(mutex_);
        awaited_ = count;
        done_.wait(lock, [this] { return finished_ >= awaited_; });
        return failed_;
    }

  private:
    std::thread thread_;
    EventLoop* loop_ = nullptr;
    WorkItemPool* pool_ = nullptr;
    std::mutex mutex_;
    std::condition_variable done_;
    std::int64_t finished_ = 0;
    std::int64_t failed_ = 0;
    std::int64_t awaited_ = -1;
};

// Row `row` of a burst: a firewall's connection line from one of 250 sources.
inline SyslogRecord FirewallRecord(int row, const std::string& time) {
    SyslogRecord record;
    record.timeStamp = time;
    record.source = "192.0.2." + std::to_string(row % 250);
    record.facilityName = "Local Use Seven";
    record.severityName = "Warning";
    record.content = "%ASA-6-302013: Built outbound TCP connection " + std::to_string(row) +
                     " for outside:198.51.100.7/443 (198.51.100.7/443) to inside:10.0.0.5/51234";
    return record;
}

}  // namespace trevalon
