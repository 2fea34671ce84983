#pragma once

// The incidents of the rules that open them: opened by a first match from a source, added to by
// the next ones, acknowledged and resolved. Any thread may act on them; each change is journalled
// to the store in order on a thread of the desk's own, and kept until it is written, so that a
// database outage loses none.

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/configuration/incident_store.h"
#include "engine/database/database_client.h"
#include "engine/incidents/recent_openings.h"
#include "engine/model/incident.h"
#include "engine/model/rule.h"
#include "foundation/ordered_worker.h"
#include "foundation/thread_annotations.h"

namespace trevalon {

class IncidentDesk {
  public:
    // `database` names where the incidents are; asked at each write, on the desk's thread.
    explicit IncidentDesk(std::function<ConnectionParameters()> database);
    // Stops, as Stop does.
    ~IncidentDesk();
    IncidentDesk(const IncidentDesk&) = delete;
    IncidentDesk& operator=(const IncidentDesk&) = delete;

    // Takes the store's ongoing incidents over, its highest identifier and the last hour's
    // openings, which the next openings count as flaps. Raises DatabaseError.
    void Restore(DatabaseConnection& connection);

    struct Matched {
        // A new incident: its first match pages.
        bool opened = false;
        std::int64_t id = 0;
    };
    // A match of `rule` from `source` at `now` (seconds since the epoch): opens an incident that
    // `paging` pages, counting the rule's and source's openings of the hour before as its flaps,
    // or adds the match to the one going.
    Matched Match(const Rule& rule, const std::string& source, std::int64_t now,
                  const std::string& text, AlarmMethodSet paging);
    // Resolves the ongoing incident of the rule and source, if there is one.
    std::optional<Incident> Recover(int ruleId, const std::string& source, std::int64_t now,
                                    const std::string& by);
    // By identifier; nothing for an incident that is not going, or already acknowledged.
    std::optional<Incident> Acknowledge(std::int64_t id, std::int64_t now, const std::string& who,
                                        const std::string& how);
    std::optional<Incident> Resolve(std::int64_t id, std::int64_t now, const std::string& by);
    // False for an incident that is not going.
    bool AddNote(std::int64_t id, std::int64_t now, const std::string& actor,
                 const std::string& text);
    // Resolves the ongoing incidents whose rule's quiet time has run out since their last match.
    std::vector<Incident> ResolveQuiet(std::int64_t now, const std::map<int, int>& quietMinutes);
    // Oldest first.
    std::vector<Incident> Ongoing() const;

    // Any thread: writes what waits, as the next change would. The owner's timer calls it, so
    // that changes kept through an outage follow once the server answers.
    void Flush();
    // Writes what waits once more, then ends the desk's thread.
    void Stop();

  private:
    using Key = std::pair<int, std::string>;
    struct Change {
        Incident incident;
        std::optional<IncidentEvent> event;
    };

    std::optional<Incident> Close(Key key, std::int64_t now, const std::string& by)
        REQUIRES(mutex_);
    Incident* Find(std::int64_t id) REQUIRES(mutex_);
    void RestoreOpenings(IncidentStore& store);
    void Journal(Incident incident, std::optional<IncidentEvent> event);
    // On the desk's thread: the waiting changes in order, until one fails.
    void WriteWaiting();

    std::function<ConnectionParameters()> database_;
    mutable Mutex mutex_;
    std::map<Key, Incident> ongoing_ GUARDED_BY(mutex_);
    std::int64_t lastId_ GUARDED_BY(mutex_) = 0;
    RecentOpenings openings_ GUARDED_BY(mutex_);
    Mutex waitingMutex_;
    std::list<Change> waiting_ GUARDED_BY(waitingMutex_);
    // By incident: its waiting count with no event of the incident after it, which the next count
    // replaces, so that a storm of matches leaves one write per incident, not one per match.
    std::unordered_map<std::int64_t, std::list<Change>::iterator> latestCount_
        GUARDED_BY(waitingMutex_);
    // The desk thread's own connection, made when first needed and again after a failure.
    std::optional<DatabaseConnection> connection_;
    // Whether the last write failed, so that an outage is logged once.
    bool failing_ = false;
    // Last: its thread ends before the rest goes.
    OrderedWorker worker_;
};

}  // namespace trevalon
