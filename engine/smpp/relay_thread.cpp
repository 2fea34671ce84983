/*
 * Runs Execute on a std::thread, which WaitFor joins once; both calls hold joinMutex_.
 */
#include "engine/smpp/relay_thread.h"

namespace trevalon {

void RelayThread::Start() {
    MutexLock lock(joinMutex_);
    thread_ = std::thread([this] { Execute(); });
}

void RelayThread::WaitFor() {
    MutexLock lock(joinMutex_);
    if (thread_.joinable()) {
        thread_.join();
    }
}

}  // namespace trevalon
