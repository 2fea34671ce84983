/*
 * Bridges a stop_token to an eventfd: the stop_callback adds to its counter when a stop is
 * requested, and it runs at once in the constructor if the stop already was. The counter is never
 * read back, so the descriptor stays readable.
 */
#include "platform/stop_wake.h"

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

#include <sys/eventfd.h>
#include <unistd.h>

namespace trevalon::platform {

StopWake::StopWake(std::stop_token stop) : stop_(std::move(stop)) {
    // A token with no stop source gets no descriptor, and event_ stays -1.
    if (!stop_.stop_possible()) {
        return;
    }
    event_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (event_ < 0) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
    signal_.emplace(stop_, Signal{event_});
}

StopWake::~StopWake() {
    // A signal under way on the stopping thread ends before the descriptor goes.
    signal_.reset();
    if (event_ >= 0) {
        close(event_);
    }
}

void StopWake::Signal::operator()() const noexcept {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(event, &one, sizeof one);
}

}  // namespace trevalon::platform
