#pragma once

// The alarm deliveries for monitoring: how many each method sent and failed, and how long they
// took from queueing to their end, in histogram buckets.

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace trevalon {

class DeliveryTally {
  public:
    // Upper bounds of the latency buckets, in seconds; the last bucket, +Inf, is the count.
    static constexpr std::array<double, 9> kBounds{0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30};

    struct Method {
        std::uint64_t sent = 0;
        std::uint64_t failed = 0;
        // Failures since the last delivery that was sent.
        std::uint64_t failedInARow = 0;
        // Cumulative: deliveries that took at most each bound.
        std::array<std::uint64_t, kBounds.size()> buckets{};
        std::uint64_t count = 0;
        double seconds = 0;
    };

    // Any thread, once per finished delivery.
    void Record(std::string_view method, bool sent, double seconds);
    std::map<std::string, Method> Snapshot() const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, Method, std::less<>> methods_;
};

// The one tally of the process: both programs host one engine.
DeliveryTally& Deliveries();

}  // namespace trevalon
