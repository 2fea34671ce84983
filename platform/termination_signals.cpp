#include "platform/termination_signals.h"

#include <csignal>

#include <pthread.h>

namespace trevalon::platform {
namespace {

// SIGUSR2 only wakes the waiter when its owner ends it. SIGHUP keeps its default, the end of
// the program, unless someone wants it.
sigset_t WaitedSignals(bool hangUp) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGUSR2);
    if (hangUp) {
        sigaddset(&signals, SIGHUP);
    }
    return signals;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> onTermination,
                                       std::function<void()> onHangUp)
    : onTermination_(std::move(onTermination)),
      onHangUp_(std::move(onHangUp)),
      waited_(WaitedSignals(static_cast<bool>(onHangUp_))) {
    pthread_sigmask(SIG_BLOCK, &waited_, &previousMask_);
    waiter_ = std::thread([this] { Wait(); });
}

TerminationSignals::~TerminationSignals() {
    pthread_kill(waiter_.native_handle(), SIGUSR2);
    waiter_.join();
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

void TerminationSignals::Wait() {
    for (;;) {
        int signal = 0;
        if (sigwait(&waited_, &signal) != 0 || signal == SIGUSR2) {
            return;
        }
        if (signal == SIGHUP) {
            onHangUp_();
            continue;
        }
        onTermination_();
    }
}

}  // namespace trevalon::platform
