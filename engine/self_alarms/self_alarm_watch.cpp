/*
 * Turns periodic figures about the engine's own health into raise and recovery events for the self
 * alarm conditions. Each call to Check compares the figures with state kept between calls: raised_
 * keyed by subject, the starts of database and quorum outages, and a minute of drop and refusal
 * samples. Turn emits an event only when a subject's state changes, so repeated checks with
 * unchanged figures return nothing new.
 */
#include "engine/self_alarms/self_alarm_watch.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace trevalon {
namespace {

constexpr std::string_view kPrefix = "Trevalon itself: ";
constexpr std::chrono::seconds kMinute{60};
constexpr std::chrono::hours kDay{24};

std::string Itself(const std::string& text) {
    return std::string(kPrefix) + text;
}

std::string Seconds(std::chrono::system_clock::duration span) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(span).count()) + " s";
}

std::string Percent(double share) {
    return std::to_string(static_cast<long long>(std::floor(share))) + "%";
}

std::string Megabytes(std::uint64_t bytes) {
    return std::to_string(bytes / (1024 * 1024));
}

// "in 9 days (2026-12-23 10:00:00)", or "expired on 2026-12-23 10:00:00" once past.
std::string Expiry(TimePoint now, TimePoint notAfter) {
    const std::string date = FormatDateTime(ToLocalTime(notAfter));
    if (notAfter <= now) {
        return "expired on " + date;
    }
    // Whole days remaining, rounded down: 9 days 23 hours is 239 h / 24 h = 9.
    const auto days = std::chrono::duration_cast<std::chrono::hours>(notAfter - now) / kDay;
    return "expires in " + std::to_string(days) + (days == 1 ? " day (" : " days (") + date + ")";
}

}  // namespace

std::vector<SelfAlarmEvent> SelfAlarmWatch::Check(TimePoint now, const SelfFigures& figures,
                                                  const SelfAlarms& alarms) {
    std::vector<SelfAlarmEvent> events;
    const auto on = [&](SelfAlarmKind kind) { return alarms.Condition(kind).enabled; };
    const auto limit = [&](SelfAlarmKind kind) {
        // A limit below 1 is treated as 1.
        return std::max(1, alarms.Condition(kind).limit);
    };
    // A subject whose condition was switched off is forgotten without a recovery event, so
    // switching it on again starts it unraised.
    std::erase_if(raised_, [&](const auto& subject) { return !on(subject.second); });

    if (!figures.databaseDown) {
        // The recovery text uses the outage start; Turn only reports it when the database subject
        // was raised.
        const std::string after = downSince_ ? Seconds(now - *downSince_) : std::string();
        downSince_.reset();
        Turn(SelfAlarmKind::kDatabase, "Database", false, {}, "database recovered after " + after,
             events);
    } else {
        if (!downSince_) {
            // The outage is timed from the first check that saw it down; raising needs it to last
            // longer than the limit in seconds.
            downSince_ = now;
        }
        const auto down = now - *downSince_;
        Turn(SelfAlarmKind::kDatabase, "Database",
             on(SelfAlarmKind::kDatabase) &&
                 down > std::chrono::seconds(limit(SelfAlarmKind::kDatabase)),
             "database unreachable for " + Seconds(down), {}, events);
    }

    if (!figures.quorumLost) {
        const std::string after = cutOffSince_ ? Seconds(now - *cutOffSince_) : std::string();
        cutOffSince_.reset();
        Turn(SelfAlarmKind::kCluster, "Cluster", false, {},
             "cluster quorum recovered after " + after, events);
    } else {
        if (!cutOffSince_) {
            cutOffSince_ = now;
        }
        const auto cutOff = now - *cutOffSince_;
        Turn(SelfAlarmKind::kCluster, "Cluster",
             on(SelfAlarmKind::kCluster) &&
                 cutOff > std::chrono::seconds(limit(SelfAlarmKind::kCluster)),
             "this node cut off from the cluster's quorum for " + Seconds(cutOff) +
                 ", neither leading nor paging",
             {}, events);
    }

    // A zero limit makes the share 0, so the spool is never raised; 900 MB of 1000 MB gives 90,
    // raised when the limit is below 90.
    const double spoolShare = figures.spoolLimitBytes > 0
                                  ? 100.0 * static_cast<double>(figures.spoolBytes) /
                                        static_cast<double>(figures.spoolLimitBytes)
                                  : 0.0;
    Turn(SelfAlarmKind::kSpool, "Spool",
         on(SelfAlarmKind::kSpool) && spoolShare > limit(SelfAlarmKind::kSpool),
         "spool at " + Percent(spoolShare) + " of its limit (" + Megabytes(figures.spoolBytes) +
             " of " + Megabytes(figures.spoolLimitBytes) + " MB)",
         "spool recovered, at " + Percent(spoolShare) + " of its limit", events);

    // Without a disk figure the disk subject keeps whatever state it had.
    if (figures.diskFreePercent) {
        const double free = *figures.diskFreePercent;
        Turn(SelfAlarmKind::kDisk, "Disk",
             on(SelfAlarmKind::kDisk) && free < limit(SelfAlarmKind::kDisk),
             "log disk " + figures.logFolder + " " + Percent(free) + " free",
             "log disk " + figures.logFolder + " recovered, " + Percent(free) + " free", events);
    }

    // Counts since the oldest sample still inside the window, raised when their sum reaches the
    // limit.
    const auto [drops, refusals] = LastMinute(now, figures);
    Turn(
        SelfAlarmKind::kDrops, "Drops",
        on(SelfAlarmKind::kDrops) &&
            drops + refusals >= static_cast<std::uint64_t>(limit(SelfAlarmKind::kDrops)),
        std::to_string(drops) + " datagrams dropped by the kernel and " + std::to_string(refusals) +
            " work items refused (\"Execution queue is too long.\") in the last minute",
        "drops and refusals recovered, " + std::to_string(drops + refusals) + " in the last minute",
        events);

    for (const AlarmMethodKind method : kAlarmMethodKinds) {
        const std::uint64_t failures = figures.failuresInARow[static_cast<std::size_t>(method)];
        const std::string name(AlarmMethodType(method));
        // Each method is its own subject, so methods raise and recover separately, and their
        // events carry the method.
        Turn(SelfAlarmKind::kMethodFailures, "Method " + name,
             on(SelfAlarmKind::kMethodFailures) &&
                 failures >= static_cast<std::uint64_t>(limit(SelfAlarmKind::kMethodFailures)),
             "alarm method " + name + " failed " + std::to_string(failures) + " times in a row",
             "alarm method " + name + " recovered", events, method);
    }

    // Certificates no longer reported are dropped from raised_ without a recovery event.
    std::erase_if(raised_, [&](const auto& subject) {
        if (subject.second != SelfAlarmKind::kCertificate) {
            return false;
        }
        for (const SelfFigures::Certificate& certificate : figures.certificates) {
            if (subject.first == certificate.name) {
                return false;
            }
        }
        return true;
    });
    for (const SelfFigures::Certificate& certificate : figures.certificates) {
        // Raised when fewer than limit days remain, expired ones included since the difference is
        // then negative: with limit 14, a certificate 13 days from expiry is raised.
        Turn(SelfAlarmKind::kCertificate, certificate.name,
             on(SelfAlarmKind::kCertificate) &&
                 certificate.notAfter - now < kDay * limit(SelfAlarmKind::kCertificate),
             certificate.name + " " + Expiry(now, certificate.notAfter),
             certificate.name + " recovered, " + Expiry(now, certificate.notAfter), events);
    }
    return events;
}

void SelfAlarmWatch::Turn(SelfAlarmKind kind, const std::string& subject, bool on,
                          std::string raisedText, std::string recoveredText,
                          std::vector<SelfAlarmEvent>& events,
                          std::optional<AlarmMethodKind> method) {
    const bool raised = raised_.contains(subject);
    // Raising an already raised subject or recovering an unraised one does nothing.
    if (on == raised) {
        return;
    }
    if (on) {
        raised_.emplace(subject, kind);
        // The second field is false for a raise and true for a recovery.
        events.push_back({kind, false, Itself(raisedText), method});
    } else {
        raised_.erase(subject);
        events.push_back({kind, true, Itself(recoveredText), method});
    }
}

std::pair<std::uint64_t, std::uint64_t> SelfAlarmWatch::LastMinute(TimePoint now,
                                                                   const SelfFigures& figures) {
    // A total that went back (a listener made again) starts the window afresh.
    if (!samples_.empty() && (figures.kernelDrops < samples_.back().drops ||
                              figures.poolRefusals < samples_.back().refusals)) {
        samples_.clear();
    }
    samples_.push_back({now, figures.kernelDrops, figures.poolRefusals});
    // Drops leading samples while the next one is also a minute old or more, so the front is the
    // newest sample at least a minute old, or the oldest kept: with samples at 0, 30, 61 and 90 s,
    // at 90 s the front becomes the one at 30 s.
    while (samples_.size() > 1 && samples_[1].at <= now - kMinute) {
        samples_.pop_front();
    }
    // The differences cannot go negative, since each sample kept was checked against the one
    // before it.
    return {figures.kernelDrops - samples_.front().drops,
            figures.poolRefusals - samples_.front().refusals};
}

}  // namespace trevalon
