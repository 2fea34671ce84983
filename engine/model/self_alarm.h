#pragma once

// The rule family "Trevalon itself": the conditions of the program's own health that page, each
// with its limit, and whom they page by which methods.

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "engine/model/alarm.h"
#include "engine/model/alarm_method_kind.h"

namespace trevalon {

// In the order the dialog lists them.
enum class SelfAlarmKind : int {
    // Seconds rows could not reach the database.
    kDatabase,
    // Percent of the spool's limit its rows take.
    kSpool,
    // Percent of the log folder's disk that must stay free.
    kDisk,
    // Datagrams the kernel dropped and work items the pool refused within the last minute.
    kDrops,
    // Deliveries of one alarm method that failed one after another.
    kMethodFailures,
    // Days before a certificate in use expires.
    kCertificate,
    // Seconds this node of a cluster is cut off from the cluster's quorum.
    kCluster,
};

inline constexpr std::size_t kSelfAlarmKindCount = 7;
inline constexpr std::array<SelfAlarmKind, kSelfAlarmKindCount> kSelfAlarmKinds = {
    SelfAlarmKind::kDatabase, SelfAlarmKind::kSpool,          SelfAlarmKind::kDisk,
    SelfAlarmKind::kDrops,    SelfAlarmKind::kMethodFailures, SelfAlarmKind::kCertificate,
    SelfAlarmKind::kCluster,
};

// As stored in self_alarm.kind: "Database", "Spool", "Disk", "Drops", "Method", "Certificate",
// "Cluster".
std::string_view SelfAlarmKindName(SelfAlarmKind kind);
// The limit a condition has until the operator sets one.
int DefaultSelfAlarmLimit(SelfAlarmKind kind);

struct SelfAlarmCondition {
    bool enabled = false;
    int limit = 0;

    bool operator==(const SelfAlarmCondition&) const = default;
};

struct SelfAlarms {
    // Every condition off, with its default limit.
    SelfAlarms();

    std::array<SelfAlarmCondition, kSelfAlarmKindCount> conditions;
    AlarmMethodSet methods;
    // Contact persons and contact groups, by identifier.
    std::vector<int> contacts;
    std::vector<int> groups;
    // The persons its contacts and groups name, each once, as the configuration was read.
    std::vector<AlarmRecipient> people;

    const SelfAlarmCondition& Condition(SelfAlarmKind kind) const {
        return conditions[static_cast<std::size_t>(kind)];
    }
    SelfAlarmCondition& Condition(SelfAlarmKind kind) {
        return conditions[static_cast<std::size_t>(kind)];
    }
    bool AnyEnabled() const;

    bool operator==(const SelfAlarms&) const = default;
};

}  // namespace trevalon
