/*
 * Socket helpers for the tests, all on the IPv4 loopback: sending single datagrams, connecting,
 * binding to a port the kernel picks, and finding free ports. ReceivingPorts finds which ports a
 * child process listens or receives on. It does so by matching the socket inodes under
 * /proc/<pid>/fd against the kernel's /proc/net tables, so tests need not know the service's ports
 * in advance.
 */
#include "tests/support/loopback_ports.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace trevalon::testing {
namespace {

// /proc/net/{tcp,udp} state column: TCP_LISTEN, and TCP_CLOSE for an unconnected UDP socket.
constexpr const char* kTcpListen = "0A";
constexpr const char* kUdpUnconnected = "07";

// Each socket fd link reads like socket:[12345]; dropping the eight-character prefix and the
// closing bracket leaves the inode as /proc/net prints it. An unreadable fd folder gives an empty
// set.
std::set<std::string> SocketInodes(pid_t pid) {
    std::set<std::string> inodes;
    std::error_code error;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.rfind("socket:[", 0) == 0) {
            inodes.insert(target.substr(8, target.size() - 9));
        }
    }
    return inodes;
}

}  // namespace

// Port and address are in network byte order, as sockaddr_in needs them.
sockaddr_in LoopbackAddress(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// No result is checked: the datagram is sent once and the socket closed.
void SendLoopbackDatagram(std::uint16_t port, std::string_view payload) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in address = LoopbackAddress(port);
    sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<const sockaddr*>(&address),
           sizeof address);
    close(fd);
}

// Binds the source to a loopback address other than INADDR_LOOPBACK, with port 0 so the kernel
// picks one, so the receiver sees a different sender address. The same struct is then reused as
// the destination, and the send must take the whole payload.
void SendFromSecondLoopback(std::uint16_t port, const std::string& payload) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(0x7F000002);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(sendto(fd, payload.data(), payload.size(), 0,
                     reinterpret_cast<const sockaddr*>(&address), sizeof address),
              static_cast<ssize_t>(payload.size()));
    close(fd);
}

// On a failed connect, errno is saved before close and restored, so callers see connect's error.
// -1 also comes back when socket itself fails.
int ConnectLoopback(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = LoopbackAddress(port);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Port 0 lets the kernel choose, and getsockname then reads the chosen port into port.
// SOCK_CLOEXEC keeps the socket out of programs started by exec. On any failure errno is saved
// before close and thrown as std::system_error.
int BindLoopbackSocket(int type, std::uint16_t& port) {
    const int socketFd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socketFd < 0 || bind(socketFd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const int error = errno;
        if (socketFd >= 0) {
            close(socketFd);
        }
        throw std::system_error(error, std::generic_category(), "no loopback port");
    }
    port = ntohs(address.sin_port);
    return socketFd;
}

// Bound without listen, so the port stays taken and a connect to it is refused.
ClosedLoopbackPort::ClosedLoopbackPort() : socket_(BindLoopbackSocket(SOCK_STREAM, port_)) {}

ClosedLoopbackPort::~ClosedLoopbackPort() {
    close(socket_);
}

// All sockets stay open until every one is bound, so the ports come out distinct. They are closed
// before returning so the caller can bind them. A failed bind closes the sockets bound so far and
// rethrows.
std::vector<std::uint16_t> FreeLoopbackPorts(int type, int count) {
    std::vector<int> sockets;
    std::vector<std::uint16_t> ports(static_cast<std::size_t>(count));
    try {
        for (std::uint16_t& port : ports) {
            sockets.push_back(BindLoopbackSocket(type, port));
        }
    } catch (...) {
        for (const int socketFd : sockets) {
            close(socketFd);
        }
        throw;
    }
    for (const int socketFd : sockets) {
        close(socketFd);
    }
    return ports;
}

// Keeps the entries whose inode belongs to the process and whose state is listening for TCP or
// unconnected for UDP; the IPv6 table is read too.
std::vector<std::uint16_t> ReceivingPorts(pid_t pid, int type) {
    const std::set<std::string> inodes = SocketInodes(pid);
    const bool tcp = type == SOCK_STREAM;
    std::vector<std::uint16_t> ports;
    for (const char* table : tcp ? std::vector{"/proc/net/tcp", "/proc/net/tcp6"}
                                 : std::vector{"/proc/net/udp", "/proc/net/udp6"}) {
        std::ifstream lines(table);
        std::string line;
        // Skips the header line.
        std::getline(lines, line);
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
                timeout >> inode;
            // The local port is hex after the last colon: "00000000:0202" gives 514.
            const std::size_t colon = local.rfind(':');
            if (colon != std::string::npos && inodes.contains(inode) &&
                state == (tcp ? kTcpListen : kUdpUnconnected)) {
                ports.push_back(
                    static_cast<std::uint16_t>(std::stoul(local.substr(colon + 1), nullptr, 16)));
            }
        }
    }
    // A port can appear in both the IPv4 and the IPv6 table; sorting and removing repeats returns
    // each port once, in ascending order.
    std::sort(ports.begin(), ports.end());
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    return ports;
}

}  // namespace trevalon::testing
