#pragma once

#include <cstdint>
#include <string>

#include <sys/socket.h>

namespace trevalon::platform {

// A socket of `type` (SOCK_DGRAM or SOCK_STREAM) bound to every interface on `port` (0 picks a
// free one), close-on-exec. Stream sockets also listen. IPv4 only, unless `dualStack` is set:
// then an IPv6 socket on [::] that takes IPv4 senders too, or, on a host without IPv6, an IPv4
// one with `dualStack` cleared. Raises std::system_error.
int OpenListeningSocket(int type, std::uint16_t port, std::uint16_t& boundPort, bool& dualStack);

// A sender's address as text: IPv4 as a dotted quad, also when it reached a dual-stack socket
// as ::ffff:a.b.c.d; IPv6 as inet_ntop(3) writes it.
std::string AddressText(const sockaddr_storage& address);

// What a wait for input ended with.
enum class Readiness {
    kReadable,  // `fd` has something to read
    kStopped,   // `stopFd` was signalled
    kTimedOut,
    kFailed,
};

// Waits until `fd` is readable or `stopFd` is signalled; a negative time-out waits for ever.
Readiness WaitReadable(int fd, int stopFd, int timeoutMilliseconds);

}  // namespace trevalon::platform
