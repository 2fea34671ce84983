#pragma once

// The base of the threads a session runs (receiving, keeping the link alive).

#include <atomic>
#include <thread>

#include "foundation/thread_annotations.h"

namespace trevalon {

// A thread of a session that runs until it is told to end. Its owner starts it, tells it to end
// and waits for it; a derived class waits in its destructor, before its own members go.
class RelayThread {
  public:
    virtual ~RelayThread() = default;
    RelayThread(const RelayThread&) = delete;
    RelayThread& operator=(const RelayThread&) = delete;

    void Start();
    void Terminate() { terminated_.store(true); }
    bool Terminated() const { return terminated_.load(); }
    void WaitFor();

  protected:
    RelayThread() = default;
    virtual void Execute() = 0;

  private:
    std::atomic<bool> terminated_{false};
    Mutex joinMutex_;
    std::thread thread_ GUARDED_BY(joinMutex_);
};

}  // namespace trevalon
