#include "engine/smpp/relay_thread.h"

namespace trevalon {

void TRelayThread::Start() {
    MutexLock lock(joinMutex_);
    thread_ = std::thread([this] { Execute(); });
}

void TRelayThread::WaitFor() {
    MutexLock lock(joinMutex_);
    if (thread_.joinable()) {
        thread_.join();
    }
}

}  // namespace trevalon
