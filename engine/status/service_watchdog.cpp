#include "engine/status/service_watchdog.h"

#include "foundation/progress_beacon.h"
#include "platform/service_notify.h"

namespace trevalon {

ServiceWatchdog::ServiceWatchdog(OwnerLoop& owner, std::function<std::string()> status)
    : owner_(owner), status_(std::move(status)) {}

ServiceWatchdog::~ServiceWatchdog() {
    Stop();
}

void ServiceWatchdog::Start() {
    const std::chrono::microseconds timeout = platform::ServiceWatchdogTimeout();
    if (timeout.count() == 0 || thread_.joinable()) {
        return;
    }
    stopping_ = false;
    // Twice per time-out, as systemd advises, so one late round does not end the service.
    thread_ = std::thread([this, timeout] { Run(timeout / 2); });
}

void ServiceWatchdog::Stop() {
    if (!thread_.joinable()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

bool ServiceWatchdog::OwnerAnswered() {
    const bool answered = ownerAnswered_->exchange(false);
    if (answered) {
        owner_.Post([answer = ownerAnswered_] { answer->store(true); });
    }
    return answered;
}

void ServiceWatchdog::Run(std::chrono::microseconds every) {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Both are asked every round, so that each keeps its own view of the last one.
        const bool receiverAlive = ReceiveBeacon().Progressed();
        const bool ownerAlive = OwnerAnswered();
        std::string state = "STATUS=" + status_();
        if (receiverAlive && ownerAlive) {
            state += "\nWATCHDOG=1";
        }
        platform::NotifyServiceManager(state);
        wake_.wait_for(lock, every, [this] { return stopping_; });
    }
}

}  // namespace trevalon
