#pragma once

#include <csignal>
#include <functional>
#include <thread>

namespace trevalon::platform {

// Turns SIGTERM and SIGINT, the service stop, into a call on a thread of its own, and SIGHUP,
// the service reload, into another when one is given. Construct it before any other thread
// starts, so that every thread inherits the blocked signals; destroy it on the thread that made
// it, which gets its signal mask back.
class TerminationSignals {
  public:
    explicit TerminationSignals(std::function<void()> onTermination,
                                std::function<void()> onHangUp = {});
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

  private:
    void Wait();

    std::function<void()> onTermination_;
    std::function<void()> onHangUp_;
    sigset_t waited_{};
    sigset_t previousMask_{};
    std::thread waiter_;
};

}  // namespace trevalon::platform
