#pragma once

// What a request of a session waits on until its reply comes or the connection ends.

#include <condition_variable>
#include <cstdint>
#include <string>

#include "foundation/thread_annotations.h"

namespace trevalon {

// What one request waits on: set by the reply that answers it, with that reply's status and
// message id, or released without a reply when the connection is lost or the session stops.
class ReplyEvent {
  public:
    void Reset();
    void SetReply(std::int32_t status, std::string messageId = {});
    void Release();
    // The status of the reply that set the event within timeoutMs; -1 when none did. `messageId`
    // receives the reply's message id.
    std::int32_t WaitReply(int timeoutMs, std::string* messageId = nullptr);

  private:
    Mutex mutex_;
    std::condition_variable changed_;
    bool set_ GUARDED_BY(mutex_) = false;
    bool replied_ GUARDED_BY(mutex_) = false;
    std::int32_t status_ GUARDED_BY(mutex_) = 0;
    std::string messageId_ GUARDED_BY(mutex_);
};

}  // namespace trevalon
