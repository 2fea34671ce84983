#pragma once

// The process's running totals for monitoring: bumped on the hot paths with relaxed atomics, read
// by the metrics page.

#include <atomic>
#include <cstdint>

namespace trevalon {

// One total on a cache line of its own, so that threads bumping different totals never share one.
struct alignas(64) RunningTotal {
    std::atomic<std::uint64_t> value{0};

    void Add(std::uint64_t amount = 1) { value.fetch_add(amount, std::memory_order_relaxed); }
    // For totals the kernel keeps and the process only copies.
    void Set(std::uint64_t total) { value.store(total, std::memory_order_relaxed); }
    std::uint64_t Get() const { return value.load(std::memory_order_relaxed); }
};

enum class Transport { kUdp, kTcp, kTls };
inline constexpr int kTransportCount = 3;

struct EngineCounters {
    RunningTotal received[kTransportCount];
    // A receive call on the UDP socket, or a stream connection, that failed while it was read.
    RunningTotal readFailures[kTransportCount];
    // A listener that could not accept a connection.
    RunningTotal listenerErrors[kTransportCount];
    // Datagrams the kernel dropped for our UDP socket because its buffer was full.
    RunningTotal udpKernelDrops;
    // Handshakes that ended with a session, and those that did not: failed, timed out, or
    // refused because the peer had too many under way.
    RunningTotal tlsHandshakesSucceeded;
    RunningTotal tlsHandshakesFailed;
    // Rows kept for the database while it did not answer, in memory or in the spool, and those
    // lost because the spool was full.
    RunningTotal rowsHeld;
    RunningTotal rowsSpooled;
    RunningTotal rowsLost;
    // Work items the pool turned away: "Execution queue is too long."
    RunningTotal poolRefusals;

    RunningTotal& Received(Transport transport) { return received[static_cast<int>(transport)]; }
    RunningTotal& ReadFailures(Transport transport) {
        return readFailures[static_cast<int>(transport)];
    }
    RunningTotal& ListenerErrors(Transport transport) {
        return listenerErrors[static_cast<int>(transport)];
    }
};

// The one set of the process: both programs host one engine.
EngineCounters& Counters();

}  // namespace trevalon
