/*
 * Maps each self-alarm kind to its stored name and default limit. Starts a set of conditions with
 * every condition disabled and each limit at its default, and reports whether any is enabled.
 */
#include "engine/model/self_alarm.h"

#include <algorithm>

namespace trevalon {

std::string_view SelfAlarmKindName(SelfAlarmKind kind) {
    switch (kind) {
        case SelfAlarmKind::kDatabase:
            return "Database";
        case SelfAlarmKind::kSpool:
            return "Spool";
        case SelfAlarmKind::kDisk:
            return "Disk";
        case SelfAlarmKind::kDrops:
            return "Drops";
        case SelfAlarmKind::kMethodFailures:
            return "Method";
        case SelfAlarmKind::kCertificate:
            return "Certificate";
        case SelfAlarmKind::kCluster:
            return "Cluster";
    }
    // A value outside the enumeration gets an empty name.
    return {};
}

int DefaultSelfAlarmLimit(SelfAlarmKind kind) {
    switch (kind) {
        case SelfAlarmKind::kDatabase:
            return 60;
        case SelfAlarmKind::kSpool:
            return 80;
        case SelfAlarmKind::kDisk:
            return 10;
        case SelfAlarmKind::kDrops:
            return 1;
        case SelfAlarmKind::kMethodFailures:
            return 5;
        case SelfAlarmKind::kCertificate:
            return 14;
        case SelfAlarmKind::kCluster:
            return 10;
    }
    // A value outside the enumeration gets limit 0.
    return 0;
}

SelfAlarms::SelfAlarms() {
    // Only kinds listed in kSelfAlarmKinds get their default. Condition indexes by enum value, so
    // the array order must match the enum.
    for (const SelfAlarmKind kind : kSelfAlarmKinds) {
        Condition(kind).limit = DefaultSelfAlarmLimit(kind);
    }
}

bool SelfAlarms::AnyEnabled() const {
    return std::any_of(conditions.begin(), conditions.end(),
                       [](const SelfAlarmCondition& condition) { return condition.enabled; });
}

}  // namespace trevalon
