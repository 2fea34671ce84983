#include "engine/incidents/incident_desk.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "foundation/clock.h"
#include "foundation/diagnostic_log.h"

namespace trevalon {

IncidentDesk::IncidentDesk(std::function<ConnectionParameters()> database)
    : database_(std::move(database)) {}

IncidentDesk::~IncidentDesk() {
    Stop();
}

void IncidentDesk::Restore(DatabaseConnection& connection) {
    IncidentStore store(connection);
    std::vector<Incident> ongoing = store.Ongoing();
    const std::int64_t lastId = store.LastId();
    MutexLock lock(mutex_);
    lastId_ = std::max(lastId_, lastId);
    for (Incident& incident : ongoing) {
        Key key{incident.ruleId, incident.source};
        ongoing_.insert_or_assign(std::move(key), std::move(incident));
    }
    lock.Unlock();
    RestoreOpenings(store);
}

void IncidentDesk::RestoreOpenings(IncidentStore& store) {
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(EngineClock().Now().time_since_epoch())
            .count();
    const std::vector<IncidentOpening> openings =
        store.OpeningsSince(now - RecentOpenings::kWindowSeconds);
    MutexLock lock(mutex_);
    for (const IncidentOpening& opening : openings) {
        openings_.Seed(opening.ruleId, opening.source, opening.opened);
    }
}

IncidentDesk::Matched IncidentDesk::Match(const Rule& rule, const std::string& source,
                                          std::int64_t now, const std::string& text,
                                          AlarmMethodSet paging) {
    Matched matched;
    // The one copy a match makes: the state to write.
    Incident journalled;
    {
        MutexLock lock(mutex_);
        const auto [at, opened] = ongoing_.try_emplace(Key{rule.id, source});
        Incident& incident = at->second;
        if (opened) {
            incident.id = ++lastId_;
            incident.ruleId = rule.id;
            incident.source = source;
            incident.opened = now;
            incident.count = 0;
            incident.paged = paging;
            incident.flaps = openings_.Open(rule.id, source, now);
        }
        ++incident.count;
        incident.lastSeen = now;
        incident.lastText = text;
        matched = {opened, incident.id};
        journalled = incident;
    }
    std::optional<IncidentEvent> event;
    if (matched.opened) {
        event = IncidentEvent{now, "opened", {}, journalled.lastText};
    }
    Journal(std::move(journalled), std::move(event));
    return matched;
}

std::optional<Incident> IncidentDesk::Close(Key key, std::int64_t now, const std::string& by) {
    const auto found = ongoing_.find(key);
    if (found == ongoing_.end()) {
        return std::nullopt;
    }
    Incident incident = std::move(found->second);
    ongoing_.erase(found);
    incident.state = IncidentState::kResolved;
    incident.resolved = now;
    incident.resolvedBy = by;
    return incident;
}

Incident* IncidentDesk::Find(std::int64_t id) {
    for (auto& [key, incident] : ongoing_) {
        if (incident.id == id) {
            return &incident;
        }
    }
    return nullptr;
}

std::optional<Incident> IncidentDesk::Recover(int ruleId, const std::string& source,
                                              std::int64_t now, const std::string& by) {
    std::optional<Incident> resolved;
    {
        MutexLock lock(mutex_);
        resolved = Close(Key{ruleId, source}, now, by);
    }
    if (resolved) {
        Journal(*resolved, IncidentEvent{now, "resolved", {}, by});
    }
    return resolved;
}

std::optional<Incident> IncidentDesk::Acknowledge(std::int64_t id, std::int64_t now,
                                                  const std::string& who, const std::string& how) {
    std::optional<Incident> acknowledged;
    {
        MutexLock lock(mutex_);
        Incident* incident = Find(id);
        if (incident == nullptr || incident->state != IncidentState::kOpen) {
            return std::nullopt;
        }
        incident->state = IncidentState::kAcknowledged;
        incident->acknowledgedBy = who;
        acknowledged = *incident;
    }
    Journal(*acknowledged, IncidentEvent{now, "acknowledged", who, how});
    return acknowledged;
}

std::optional<Incident> IncidentDesk::Resolve(std::int64_t id, std::int64_t now,
                                              const std::string& by) {
    std::optional<Incident> resolved;
    {
        MutexLock lock(mutex_);
        const Incident* incident = Find(id);
        if (incident == nullptr) {
            return std::nullopt;
        }
        resolved = Close(Key{incident->ruleId, incident->source}, now, by);
    }
    Journal(*resolved, IncidentEvent{now, "resolved", by, by});
    return resolved;
}

bool IncidentDesk::AddNote(std::int64_t id, std::int64_t now, const std::string& actor,
                           const std::string& text) {
    std::optional<Incident> noted;
    {
        MutexLock lock(mutex_);
        if (const Incident* incident = Find(id)) {
            noted = *incident;
        }
    }
    if (noted) {
        Journal(*noted, IncidentEvent{now, "note", actor, text});
    }
    return noted.has_value();
}

std::vector<Incident> IncidentDesk::ResolveQuiet(std::int64_t now,
                                                 const std::map<int, int>& quietMinutes) {
    std::vector<Incident> resolved;
    {
        MutexLock lock(mutex_);
        std::vector<Key> due;
        for (const auto& [key, incident] : ongoing_) {
            const auto quiet = quietMinutes.find(incident.ruleId);
            if (quiet != quietMinutes.end() && quiet->second > 0 &&
                now - incident.lastSeen >= std::int64_t{quiet->second} * 60) {
                due.push_back(key);
            }
        }
        for (Key& key : due) {
            const std::int64_t lastSeen = ongoing_.at(key).lastSeen;
            const int minutes = quietMinutes.at(key.first);
            const std::string since =
                FormatDateTime(ToLocalTime(TimePoint(std::chrono::seconds(lastSeen))));
            resolved.push_back(
                *Close(std::move(key), now,
                       "no match for " + std::to_string(minutes) + " min since " + since));
        }
    }
    for (const Incident& incident : resolved) {
        Journal(incident, IncidentEvent{now, "resolved", {}, incident.resolvedBy});
    }
    return resolved;
}

std::vector<Incident> IncidentDesk::Ongoing() const {
    std::vector<Incident> incidents;
    {
        MutexLock lock(mutex_);
        for (const auto& [key, incident] : ongoing_) {
            incidents.push_back(incident);
        }
    }
    std::sort(incidents.begin(), incidents.end(),
              [](const Incident& a, const Incident& b) { return a.id < b.id; });
    return incidents;
}

void IncidentDesk::Journal(Incident incident, std::optional<IncidentEvent> event) {
    {
        MutexLock lock(waitingMutex_);
        const std::int64_t id = incident.id;
        const auto latest = latestCount_.find(id);
        if (!event && latest != latestCount_.end()) {
            latest->second->incident = std::move(incident);
            return;
        }
        const bool count = !event;
        waiting_.push_back({std::move(incident), std::move(event)});
        if (count) {
            latestCount_.emplace(id, std::prev(waiting_.end()));
        } else if (latest != latestCount_.end()) {
            latestCount_.erase(latest);
        }
    }
    worker_.Post([this] { WriteWaiting(); });
}

void IncidentDesk::Flush() {
    worker_.Post([this] { WriteWaiting(); });
}

void IncidentDesk::Stop() {
    worker_.Post([this] { WriteWaiting(); });
    worker_.Stop();
}

void IncidentDesk::WriteWaiting() {
    for (;;) {
        Change change;
        {
            MutexLock lock(waitingMutex_);
            if (waiting_.empty()) {
                return;
            }
            change = waiting_.front();
            // In writing: a later count goes after it rather than into it.
            if (const auto latest = latestCount_.find(change.incident.id);
                latest != latestCount_.end() && latest->second == waiting_.begin()) {
                latestCount_.erase(latest);
            }
        }
        try {
            if (!connection_ || !connection_->Connected()) {
                connection_.emplace();
                connection_->Connect(database_());
            }
            IncidentStore(*connection_).Write(change.incident, change.event);
        } catch (const std::exception& error) {
            // Kept, in order, for the next write or flush; said once an outage.
            connection_.reset();
            if (!failing_) {
                WriteDiagnostic("Incident " + std::to_string(change.incident.id) +
                                    " is not yet stored : " + error.what(),
                                kLevelWarning);
            }
            failing_ = true;
            return;
        }
        failing_ = false;
        MutexLock lock(waitingMutex_);
        waiting_.pop_front();
    }
}

}  // namespace trevalon
