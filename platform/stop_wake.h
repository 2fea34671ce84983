#pragma once

// A descriptor that a std::stop_token makes readable, so that a wait polling sockets also ends
// when its owner asks the work to stop: from another thread, with no need to touch the socket.

#include <optional>
#include <stop_token>

namespace trevalon::platform {

// Readable from the moment a stop is requested on the token (at once when it already was), and
// from then on for good.
class StopWake {
  public:
    explicit StopWake(std::stop_token stop = {});
    ~StopWake();
    StopWake(const StopWake&) = delete;
    StopWake& operator=(const StopWake&) = delete;

    // -1 for a token that can never stop, which poll(2) then passes over.
    int Descriptor() const { return event_; }
    bool Requested() const { return stop_.stop_requested(); }

  private:
    struct Signal {
        int event;
        void operator()() const noexcept;
    };

    std::stop_token stop_;
    int event_ = -1;
    std::optional<std::stop_callback<Signal>> signal_;
};

}  // namespace trevalon::platform
