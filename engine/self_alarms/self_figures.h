#pragma once

// What the program knows of its own health at one check, as "Trevalon itself" reads it: running
// totals as they stand, and the state of the database, spool, log disk and certificates.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/alarm_method_kind.h"
#include "foundation/clock.h"

namespace trevalon {

struct SelfFigures {
    // Rows are held because the database does not answer.
    bool databaseDown = false;
    // This node of a cluster is cut off from the cluster's quorum.
    bool quorumLost = false;
    std::uint64_t spoolBytes = 0;
    // 0: no spool.
    std::uint64_t spoolLimitBytes = 0;
    // The folder of the daily files and the spool, and the share of its disk still free; none
    // when it cannot be read.
    std::string logFolder;
    std::optional<double> diskFreePercent;
    // Totals since the start.
    std::uint64_t kernelDrops = 0;
    std::uint64_t poolRefusals = 0;
    // Deliveries of each method that failed one after another, by kAlarmMethodKinds' order.
    std::array<std::uint64_t, kAlarmMethodCount> failuresInARow{};

    struct Certificate {
        // What the alarm calls it, e.g. "TLS listener certificate /etc/trevalon/server.pem".
        std::string name;
        TimePoint notAfter;
    };
    std::vector<Certificate> certificates;
};

}  // namespace trevalon
