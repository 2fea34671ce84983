#include "engine/reception/udp_syslog_listener.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/reception/cut_mark.h"
#include "foundation/engine_counters.h"
#include "foundation/progress_beacon.h"
#include "platform/listening_socket.h"

namespace trevalon {
namespace {

// Room for the SO_RXQ_OVFL control message of one datagram.
struct DropCountSpace {
    alignas(cmsghdr) char bytes[CMSG_SPACE(sizeof(std::uint32_t))];
};

// The kernel's running count of drops, as the newest datagram of a batch carries it.
void CopyDropCount(msghdr& header) {
    for (cmsghdr* control = CMSG_FIRSTHDR(&header); control != nullptr;
         control = CMSG_NXTHDR(&header, control)) {
        if (control->cmsg_level == SOL_SOCKET && control->cmsg_type == SO_RXQ_OVFL) {
            std::uint32_t drops = 0;
            std::memcpy(&drops, CMSG_DATA(control), sizeof drops);
            Counters().udpKernelDrops.Set(drops);
        }
    }
}

}  // namespace

UdpSyslogListener::UdpSyslogListener(DatagramHandler handler, BurstHandler onBurst,
                                     CutHandler onCut)
    : handler_(std::move(handler)), onBurst_(std::move(onBurst)), onCut_(std::move(onCut)) {}

UdpSyslogListener::~UdpSyslogListener() {
    Deactivate();
}

void UdpSyslogListener::Activate(std::uint16_t port, std::size_t bufferSize, bool ipv6) {
    Deactivate();
    dualStack_ = ipv6;
    socket_ = platform::OpenListeningSocket(SOCK_DGRAM, port, boundPort_, dualStack_);
    const int bufferBytes = kSocketReceiveBuffer;
    // FORCE lifts the system cap when we may; otherwise take what the cap allows.
    if (setsockopt(socket_, SOL_SOCKET, SO_RCVBUFFORCE, &bufferBytes, sizeof bufferBytes) != 0) {
        setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    }
    const int on = 1;
    setsockopt(socket_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // Each datagram then carries the kernel's count of those it dropped for this socket.
    setsockopt(socket_, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        const int error = errno;
        close(socket_);
        socket_ = -1;
        throw std::system_error(error, std::generic_category(), "eventfd");
    }
    stopping_.store(false);
    active_.store(true);
    thread_ = std::thread([this, bufferSize] { Listen(bufferSize); });
}

void UdpSyslogListener::Deactivate() {
    if (!thread_.joinable()) {
        return;
    }
    stopping_.store(true);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = write(wakeFd_, &one, sizeof one);
    thread_.join();
    close(socket_);
    close(wakeFd_);
    socket_ = -1;
    wakeFd_ = -1;
    active_.store(false);
}

void UdpSyslogListener::Listen(std::size_t bufferSize) {
    // One receive call takes up to kBatch datagrams, each into a buffer of its own. A buffer
    // reads one byte more than it keeps, so a cut sees the character it ends in, and has room
    // for the mark after the bytes it keeps.
    const std::size_t slotSize = bufferSize + kCutMark.size();
    std::vector<char> buffers(slotSize * kBatch);
    std::array<sockaddr_storage, kBatch> senders{};
    std::array<iovec, kBatch> pieces{};
    std::array<mmsghdr, kBatch> messages{};
    std::array<DropCountSpace, kBatch> dropCounts{};
    ProgressBeacon& beacon = ReceiveBeacon();
    for (;;) {
        beacon.Waiting(true);
        if (platform::WaitReadable(socket_, wakeFd_, -1) != platform::Readiness::kReadable) {
            return;
        }
        beacon.Waiting(false);
        if (onBurst_) {
            onBurst_(BurstEvent::kBegins);
        }
        // Everything that is waiting is taken before the next wait; a flood still lets Deactivate
        // in.
        std::size_t handled = 0;
        while (!stopping_.load(std::memory_order_relaxed)) {
            beacon.Beat();
            for (std::size_t slot = 0; slot < kBatch; ++slot) {
                pieces[slot] = iovec{buffers.data() + slot * slotSize, bufferSize + 1};
                messages[slot] = mmsghdr{};
                messages[slot].msg_hdr.msg_name = &senders[slot];
                messages[slot].msg_hdr.msg_namelen = sizeof senders[slot];
                messages[slot].msg_hdr.msg_iov = &pieces[slot];
                messages[slot].msg_hdr.msg_iovlen = 1;
                messages[slot].msg_hdr.msg_control = dropCounts[slot].bytes;
                messages[slot].msg_hdr.msg_controllen = sizeof dropCounts[slot].bytes;
            }
            // MSG_TRUNC: each length is the datagram's own, however much of it the buffer took.
            const int received =
                recvmmsg(socket_, messages.data(), kBatch, MSG_DONTWAIT | MSG_TRUNC, nullptr);
            if (received <= 0) {
                if (received < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                    Counters().ReadFailures(Transport::kUdp).Add();
                }
                break;
            }
            CopyDropCount(messages[static_cast<std::size_t>(received - 1)].msg_hdr);
            for (int slot = 0; slot < received; ++slot) {
                const mmsghdr& message = messages[static_cast<std::size_t>(slot)];
                const std::string sender =
                    platform::AddressText(senders[static_cast<std::size_t>(slot)]);
                char* const bytes = static_cast<char*>(message.msg_hdr.msg_iov->iov_base);
                std::size_t length = message.msg_len;
                const bool cut = length > bufferSize;
                if (cut) {
                    const std::size_t kept =
                        CutLength(std::string_view(bytes, bufferSize + 1), bufferSize);
                    kCutMark.copy(bytes + kept, kCutMark.size());
                    if (onCut_) {
                        onCut_(sender, length);
                    }
                    length = kept + kCutMark.size();
                }
                handler_(std::string_view(bytes, length), sender, cut);
                ++handled;
            }
            if (onBurst_) {
                onBurst_(BurstEvent::kBatchDone);
            }
        }
        if (onBurst_) {
            onBurst_(BurstEvent::kEnds);
        }
        if (handled >= kStreamingBurst) {
            // Messages are streaming in: let a few more gather in the socket before waking up
            // again, instead of waking up for each. Deactivate ends the pause at once.
            platform::WaitReadable(wakeFd_, -1, kStreamingPause);
        }
    }
}

}  // namespace trevalon
