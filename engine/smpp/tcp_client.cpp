/*
 * Implements the connecting side of an IP socket and its buffered TCP variant. IpClient::Open
 * opens the base socket, resolves the remote address, binds locally only when a local host or
 * non-zero port is set, connects, and on success marks the client connected and fires onConnect.
 * Close reverses this, firing onDisconnect only when it clears the connected flag. TcpClient adds
 * a receive buffer filled by ReadData and a readiness test, WaitForData, for the receiving thread.
 */
#include "engine/smpp/tcp_client.h"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include "engine/smpp/socket_address.h"

namespace trevalon {

IpClient::~IpClient() {
    IpClient::Close();
}

bool IpClient::Open() {
    IpSocket::Open();
    // An inactive socket or one already connected returns as it is, so a second Open does not
    // reconnect.
    if (!Active() || Connected()) {
        return Connected();
    }
    sockaddr_in remote{};
    if (!MakeSocketAddress(RemoteHost(), RemotePort(), remote)) {
        // errno is set so that CheckResult(-1) reports an address error just as it would a failed
        // system call.
        errno = EADDRNOTAVAIL;
        CheckResult(-1);
        return false;
    }
    // The local bind is skipped for the defaults, an empty host with port "0".
    if ((!LocalHost().empty() || LocalPort() != "0") && BindLocal() != 0) {
        return false;
    }
    const int result =
        CheckResult(WithHandle([&](int handle) { return ConnectHandle(handle, remote); }));
    if (result != 0) {
        return false;
    }
    MarkConnected();
    NotifyConnect();
    return true;
}

int IpClient::ConnectHandle(int handle, const sockaddr_in& remote) {
    const auto* address = reinterpret_cast<const sockaddr*>(&remote);
    if (connectTimeOutMs_ <= 0) {
        return ::connect(handle, address, sizeof remote);
    }
    // Without a limit a host that drops packets holds the caller for the kernel's two minutes.
    const int flags = fcntl(handle, F_GETFL);
    // Non-blocking mode lets connect return EINPROGRESS, so the wait below can be bounded.
    fcntl(handle, F_SETFL, flags | O_NONBLOCK);
    int result = ::connect(handle, address, sizeof remote);
    if (result != 0 && errno == EINPROGRESS) {
        short ready = 0;
        const int waited = WaitOnHandle(handle, POLLOUT, connectTimeOutMs_, ready);
        int error = 0;
        socklen_t length = sizeof error;
        // A wait of 0 means the time-out passed; a ready handle may still hold a failed connect,
        // so SO_ERROR gives the real result.
        if (waited == 0) {
            error = ETIMEDOUT;
        } else if (waited < 0) {
            error = errno;
        } else {
            getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length);
        }
        result = error == 0 ? 0 : -1;
        errno = error;
    }
    // The original flags are restored in every case, with errno kept across fcntl so the caller
    // sees the connect's error.
    const int savedErrno = errno;
    fcntl(handle, F_SETFL, flags);
    errno = savedErrno;
    return result;
}

void IpClient::Close() {
    if (!Active()) {
        return;
    }
    // exchange makes shutdown and onDisconnect happen at most once, even when Close is called
    // again or from two threads.
    if (connected_.exchange(false)) {
        CheckResult(WithHandle([](int handle) { return ::shutdown(handle, SHUT_WR); }));
        NotifyDisconnect();
    }
    IpSocket::Close();
}

void IpClient::NotifyConnect() {
    if (onConnect) {
        onConnect(*this);
    }
}

void IpClient::NotifyDisconnect() {
    if (onDisconnect) {
        onDisconnect(*this);
    }
}

int TcpClient::ReadData() {
    if (buffer_.FreeSpace() == 0) {
        return 0;
    }
    const int result = ReceiveBuf(buffer_.FreeArea(), buffer_.FreeSpace(), 0);
    if (result > 0) {
        buffer_.Commit(result);
    }
    return result;
}

bool TcpClient::WaitForData(int timeoutMs) {
    bool readable = false;
    bool failed = false;
    // A peer's close also makes the handle readable, so a one-byte peek without waiting tells real
    // data (1) from a close (0) or a failure.
    if (!Select(&readable, nullptr, &failed, timeoutMs) || !readable || failed) {
        return false;
    }
    char byte = 0;
    const int peeked = CheckResult(WithHandle([&](int handle) {
        return static_cast<int>(::recv(handle, &byte, 1, MSG_PEEK | MSG_DONTWAIT));
    }));
    return peeked == 1;
}

}  // namespace trevalon
