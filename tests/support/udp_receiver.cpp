/*
 * Binds a datagram socket on a free loopback port so tests can read what is sent to it.
 * descriptor_'s initializer fills port_ through BindLoopbackSocket. Receive waits up to 5 seconds
 * for one datagram and records its sender's port; Quiet checks without waiting.
 */
#include "tests/support/udp_receiver.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/loopback_ports.h"

namespace trevalon::testing {

UdpReceiver::UdpReceiver() : descriptor_(BindLoopbackSocket(SOCK_DGRAM, port_)) {}

UdpReceiver::~UdpReceiver() {
    close(descriptor_);
}

std::string UdpReceiver::Receive() {
    pollfd watched{descriptor_, POLLIN, 0};
    if (poll(&watched, 1, 5000) != 1) {
        ADD_FAILURE() << "no datagram arrived";
        return {};
    }
    // 65536 bytes holds any UDP payload, so a datagram is never cut short.
    char buffer[65536];
    sockaddr_in sender{};
    socklen_t length = sizeof sender;
    const ssize_t count = recvfrom(descriptor_, buffer, sizeof buffer, 0,
                                   reinterpret_cast<sockaddr*>(&sender), &length);
    // The sender's port arrives in network byte order.
    senderPort_ = ntohs(sender.sin_port);
    return count < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(count));
}

bool UdpReceiver::Quiet() const {
    pollfd watched{descriptor_, POLLIN, 0};
    // A zero timeout makes poll return at once, with 0 when nothing is queued.
    return poll(&watched, 1, 0) == 0;
}

}  // namespace trevalon::testing
