/*
 * Wraps one IPv4 TCP handle together with an eventfd used to break off waits, so that one thread
 * can close or cancel while another is blocked in a receive. A shared_mutex guards the handle:
 * every socket call runs under a shared lock through WithHandle, while CloseHandle signals the
 * eventfd first and only then takes the exclusive lock, so the handle is closed after the calls in
 * progress leave. Results pass through CheckResult, which keeps errno per thread and fires
 * onError. The eventfd stays signalled until Open or ClearCancel reads it.
 */
#include "engine/smpp/base_socket.h"

#include <cerrno>
#include <cstdint>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace trevalon {

namespace {

// thread_local, so LastSocketError on each thread reports only that thread's own calls.
thread_local int lastSocketError = 0;

}  // namespace

int LastSocketError() {
    return lastSocketError;
}

// When eventfd fails, cancelEvent_ stays negative and the destructor does not close it.
BaseSocket::BaseSocket() : cancelEvent_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

BaseSocket::~BaseSocket() {
    CloseHandle();
    if (cancelEvent_ >= 0) {
        ::close(cancelEvent_);
    }
}

void BaseSocket::SetActive(bool active) {
    if (active) {
        Open();
    } else {
        Close();
    }
}

void BaseSocket::SetBlockMode(SocketBlockMode mode) {
    // Setting the same mode does nothing; a change closes the socket, because the mode only takes
    // effect at Open.
    if (mode == blockMode_) {
        return;
    }
    Close();
    blockMode_ = mode;
}

bool BaseSocket::Open() {
    if (Active()) {
        return true;
    }
    // Drains a cancel left by an earlier Close; otherwise the first wait on the new handle would
    // return at once with EINTR.
    ClearCancel();
    const int handle = CheckResult(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (handle < 0) {
        return false;
    }
    if (blockMode_ == SocketBlockMode::bmNonBlocking) {
        // O_NONBLOCK is added to the existing flags; if this fails, onError hears of it but the
        // handle is still adopted.
        CheckResult(::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL) | O_NONBLOCK));
    }
    AdoptHandle(handle, blockMode_);
    return true;
}

void BaseSocket::AdoptHandle(int handle, SocketBlockMode mode) {
    {
        // The handle is replaced under the exclusive lock, so no call running through WithHandle
        // sees it change mid-call.
        std::unique_lock lock(handleLock_);
        handle_.store(handle);
    }
    blockMode_ = mode;
    // Byte totals restart for each new handle, and onCreateHandle runs only once the socket counts
    // as active.
    bytesReceived_.store(0);
    bytesSent_.store(0);
    active_.store(true);
    if (onCreateHandle) {
        onCreateHandle(*this);
    }
}

void BaseSocket::Close() {
    // Closed from several threads at once, the socket still reports its end only once.
    if (!active_.exchange(false)) {
        return;
    }
    CloseHandle();
    if (onDestroyHandle) {
        onDestroyHandle(*this);
    }
}

void BaseSocket::CloseHandle() {
    // Calls waiting on the handle return first; the handle is closed once none uses it.
    CancelBlockingCall();
    std::unique_lock lock(handleLock_);
    // Set to -1 under the lock, so any later WithHandle finds no handle and fails with EBADF.
    const int handle = handle_.exchange(-1);
    if (handle >= 0) {
        ::close(handle);
    }
}

int BaseSocket::CheckResult(int result) {
    // Any result other than -1 clears this thread's error, including 0 from a poll time-out or
    // from a peer's orderly close.
    if (result != -1) {
        lastSocketError = 0;
        return result;
    }
    lastSocketError = errno;
    if (onError) {
        onError(*this, lastSocketError);
    }
    return result;
}

int BaseSocket::NoHandle() {
    // Sets errno so that CheckResult records EBADF exactly as it would for a failed system call.
    errno = EBADF;
    return -1;
}

int BaseSocket::WaitOnHandle(int handle, short events, int timeoutMs, short& readyEvents) {
    pollfd waits[2] = {{handle, events, 0}, {cancelEvent_, POLLIN, 0}};
    for (;;) {
        // Any negative time-out becomes -1, which poll treats as waiting without limit.
        const int result = ::poll(waits, 2, timeoutMs < 0 ? -1 : timeoutMs);
        // A wait interrupted by a signal is retried, with the full time-out again.
        if (result < 0 && errno == EINTR) {
            continue;
        }
        // A cancel wins over readiness: when both are signalled, the wait reports -1 with errno
        // EINTR.
        if (result > 0 && waits[1].revents != 0) {
            errno = EINTR;
            return -1;
        }
        readyEvents = waits[0].revents;
        return result;
    }
}

int BaseSocket::ReceiveBuf(void* buffer, int size, int flags) {
    const int result = WithHandle([&](int handle) {
        // In blocking mode the call waits in poll first, because only that wait listens to the
        // cancel event; MSG_DONTWAIT skips the wait.
        if (blockMode_ == SocketBlockMode::bmBlocking && (flags & MSG_DONTWAIT) == 0) {
            short ready = 0;
            if (WaitOnHandle(handle, POLLIN, -1, ready) < 0) {
                return -1;
            }
        }
        return static_cast<int>(::recv(handle, buffer, static_cast<std::size_t>(size), flags));
    });
    if (CheckResult(result) < 0) {
        return -1;
    }
    // A result of 0, when the peer has closed, still reaches onReceive with a length of 0.
    NotifyReceive(buffer, result);
    bytesReceived_.fetch_add(result);
    return result;
}

int BaseSocket::SendBuf(const void* buffer, int length, int flags) {
    // onSend hears of the whole buffer before the send, even when the send then fails or sends
    // only part of it.
    NotifySend(buffer, length);
    const int result = WithHandle([&](int handle) {
        return static_cast<int>(
            ::send(handle, buffer, static_cast<std::size_t>(length), flags | MSG_NOSIGNAL));
    });
    if (CheckResult(result) < 0) {
        return -1;
    }
    bytesSent_.fetch_add(result);
    return result;
}

bool BaseSocket::Select(bool* readReady, bool* writeReady, bool* errorReady, int timeoutMs) {
    for (bool* flag : {readReady, writeReady, errorReady}) {
        if (flag != nullptr) {
            *flag = false;
        }
    }
    short wanted = 0;
    // Example: passing readReady and errorReady and a null writeReady gives wanted = POLLIN |
    // POLLPRI.
    wanted |= readReady != nullptr ? POLLIN : 0;
    wanted |= writeReady != nullptr ? POLLOUT : 0;
    wanted |= errorReady != nullptr ? POLLPRI : 0;
    short ready = 0;
    const int result =
        WithHandle([&](int handle) { return WaitOnHandle(handle, wanted, timeoutMs, ready); });
    // Both a time-out (0) and a failure or cancel (-1) return false with every given flag left
    // false.
    if (CheckResult(result) <= 0) {
        return false;
    }
    // As with select(): a failed or closed connection counts as readable.
    bool any = false;
    if (readReady != nullptr) {
        *readReady = (ready & (POLLIN | POLLHUP | POLLERR)) != 0;
        any = any || *readReady;
    }
    if (writeReady != nullptr) {
        *writeReady = (ready & (POLLOUT | POLLERR)) != 0;
        any = any || *writeReady;
    }
    if (errorReady != nullptr) {
        *errorReady = (ready & POLLPRI) != 0;
        any = any || *errorReady;
    }
    return any;
}

void BaseSocket::CancelBlockingCall() {
    const std::uint64_t one = 1;
    // Each write adds 1 to the eventfd counter, so repeated cancels pile up until a single read
    // drains them all.
    [[maybe_unused]] const auto written = ::write(cancelEvent_, &one, sizeof one);
}

void BaseSocket::ClearCancel() {
    std::uint64_t count = 0;
    // A read of the non-blocking eventfd returns the counter and resets it to 0; when nothing is
    // pending it fails with EAGAIN, which is ignored.
    [[maybe_unused]] const auto read = ::read(cancelEvent_, &count, sizeof count);
}

void BaseSocket::NotifyReceive(const void* buffer, int dataLen) {
    if (onReceive) {
        onReceive(*this, buffer, dataLen);
    }
}

void BaseSocket::NotifySend(const void* buffer, int dataLen) {
    if (onSend) {
        onSend(*this, buffer, dataLen);
    }
}

}  // namespace trevalon
