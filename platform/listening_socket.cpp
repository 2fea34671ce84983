/*
 * Opens listening sockets and waits on them. OpenListeningSocket tries a dual-stack IPv6 socket
 * first when asked and falls back to IPv4 only when the host lacks IPv6; it reports that choice
 * through dualStack and the port actually bound through boundPort. AddressText turns senders from
 * either kind of socket into text. WaitReadable lets a wait on a socket end early through a stop
 * descriptor.
 */
#include "platform/listening_socket.h"

#include <cerrno>
#include <system_error>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace trevalon::platform {

namespace {

// Whether a failure to make or bind an IPv6 socket means that the host has no IPv6.
bool NoIpv6(int error) {
    return error == EAFNOSUPPORT || error == EADDRNOTAVAIL || error == EPROTONOSUPPORT;
}

// The socket bound to every interface; -1 with errno set when it cannot be.
int BindAll(int family, int type, std::uint16_t port) {
    const int fd = socket(family, type | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const int on = 1;
    if (type == SOCK_STREAM) {
        // SO_REUSEADDR lets a restarted service bind a stream port whose old connections still
        // linger in TIME_WAIT.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    sockaddr_storage address{};
    socklen_t length = 0;
    if (family == AF_INET6) {
        // IPv4 senders too, whatever the host's default for new sockets.
        const int off = 0;
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        auto& ipv6 = reinterpret_cast<sockaddr_in6&>(address);
        ipv6.sin6_family = AF_INET6;
        ipv6.sin6_addr = in6addr_any;
        ipv6.sin6_port = htons(port);
        length = sizeof ipv6;
    } else {
        auto& ipv4 = reinterpret_cast<sockaddr_in&>(address);
        ipv4.sin_family = AF_INET;
        ipv4.sin_addr.s_addr = htonl(INADDR_ANY);
        ipv4.sin_port = htons(port);
        length = sizeof ipv4;
    }
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        // errno is saved across close so the caller sees the bind failure, not close's.
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace

int OpenListeningSocket(int type, std::uint16_t port, std::uint16_t& boundPort, bool& dualStack) {
    int fd = dualStack ? BindAll(AF_INET6, type, port) : -1;
    // Only a missing IPv6 leads to the IPv4 fallback; any other failure, such as a port in use, is
    // raised rather than hidden behind an IPv4 bind.
    if (fd < 0 && dualStack && !NoIpv6(errno)) {
        throw std::system_error(errno, std::generic_category(), "bind");
    }
    if (fd < 0) {
        dualStack = false;
        fd = BindAll(AF_INET, type, port);
    }
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "bind");
    }
    if (type == SOCK_STREAM && listen(fd, SOMAXCONN) != 0) {
        const int error = errno;
        close(fd);
        throw std::system_error(error, std::generic_category(), "listen");
    }
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // With port 0 the kernel picks the port, and getsockname reads it back in network byte order.
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    boundPort = ntohs(address.ss_family == AF_INET6
                          ? reinterpret_cast<const sockaddr_in6&>(address).sin6_port
                          : reinterpret_cast<const sockaddr_in&>(address).sin_port);
    return fd;
}

std::string AddressText(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET6) {
        const in6_addr& ipv6 = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&ipv6)) {
            // A v4-mapped address holds the IPv4 address in its last four bytes, which give the
            // dotted quad.
            inet_ntop(AF_INET, &ipv6.s6_addr[12], text, sizeof text);
        } else {
            inet_ntop(AF_INET6, &ipv6, text, sizeof text);
        }
    } else {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text,
                  sizeof text);
    }
    return text;
}

Readiness WaitReadable(int fd, int stopFd, int timeoutMilliseconds) {
    pollfd waits[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    for (;;) {
        const int ready = poll(waits, 2, timeoutMilliseconds);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            return Readiness::kFailed;
        }
        // The stop descriptor is checked first, so a stop wins when both are ready; a stopFd of -1
        // never sets revents.
        if (waits[1].revents != 0) {
            return Readiness::kStopped;
        }
        return ready == 0 ? Readiness::kTimedOut : Readiness::kReadable;
    }
}

}  // namespace trevalon::platform
