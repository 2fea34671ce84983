#pragma once

// systemd's watchdog: pings it while the UDP receiver and the owner loop (which dispatches the
// alarms) show progress, so that a stuck one stops the pings and systemd restarts the service;
// sends the status line with each round.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/owner_loop.h"

namespace trevalon {

class ServiceWatchdog {
  public:
    // `status` gives the one-line summary; it runs on the watchdog's thread.
    ServiceWatchdog(OwnerLoop& owner, std::function<std::string()> status);
    ~ServiceWatchdog();
    ServiceWatchdog(const ServiceWatchdog&) = delete;
    ServiceWatchdog& operator=(const ServiceWatchdog&) = delete;

    // Starts the pings when systemd watches the service; nothing otherwise.
    void Start();
    // Joins the thread; no ping after it.
    void Stop();

  private:
    void Run(std::chrono::microseconds every);
    // Whether the owner loop ran the check posted last round; posts the next one.
    bool OwnerAnswered();

    OwnerLoop& owner_;
    std::function<std::string()> status_;
    // Shared with the checks posted to the owner loop, which may run after the watchdog is gone.
    std::shared_ptr<std::atomic<bool>> ownerAnswered_ = std::make_shared<std::atomic<bool>>(true);
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace trevalon
