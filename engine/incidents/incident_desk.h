#pragma once

// The incidents of the rules that open them: opened by a first match from a source, added to by
// the next ones, acknowledged and resolved. Any thread may act on them; each change is journalled
// to the store in order on a thread of the desk's own, and kept until it is written, in memory and
// in a ledger on disk, so that neither a database outage nor a restart during one loses any.

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/configuration/incident_store.h"
#include "engine/database/database_client.h"
#include "engine/incidents/incident_ledger.h"
#include "engine/incidents/recent_openings.h"
#include "engine/model/escalation.h"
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

    // Takes over what the ledger at `path` kept of the last run (its ongoing incidents, highest
    // identifier and changes not yet stored), and keeps the ledger there from now on.
    void OpenLedger(std::string path);
    // Writes the changes the ledger kept, then takes the store's ongoing incidents over, and its
    // highest identifier and the last hour's openings, which the next openings count as flaps.
    // While the server does not take the changes, the ledger's incidents stand.
    // Raises DatabaseError.
    void Restore(DatabaseConnection& connection);

    struct Matched {
        // A new incident: its first match pages.
        bool opened = false;
        std::int64_t id = 0;
        // After ClaimOpenings, the first match of a rule and source: its incident is not yet
        // open, its opening is claimed and then settled. `closed` is the last incident of the
        // rule and source this desk resolved, 0 for none.
        bool claims = false;
        std::int64_t closed = 0;
    };
    // From now on, in a cluster: the first match of a rule and source does not open an incident
    // at once; the matches until the opening is settled are counted for it.
    void ClaimOpenings();
    // The claim of the first match of `ruleId` and `source` settled: this desk opens the incident
    // (with identifier `id`, or one of its own when 0) and pages its opening, or joins incident
    // `id` of another node, counting its matches so far into it. Neither when the claim was not
    // made (`opens` false, `id` 0). Nothing opened or joined when no match waited.
    Matched Settle(int ruleId, const std::string& source, bool opens, std::int64_t id);
    // The highest identifier this desk knows to be given.
    std::int64_t LastId() const;
    // A match of `rule` from `source` at `now` (seconds since the epoch): opens an incident that
    // `paging` pages, counting the rule's and source's openings of the hour before as its flaps,
    // or adds the match to the one going. One opened `inMaintenance` pages nobody and escalates
    // not until it ends its maintenance.
    Matched Match(const Rule& rule, const std::string& source, std::int64_t now,
                  const std::string& text, AlarmMethodSet paging, bool inMaintenance = false);
    // The incidents opened in maintenance that `pagingOf` gives methods for, as their window
    // ended: they leave maintenance, paged by those methods, their escalation due at `now`.
    using PagingOf = std::function<std::optional<AlarmMethodSet>(const Incident&)>;
    std::vector<Incident> EndMaintenance(std::int64_t now, const PagingOf& pagingOf);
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
    // A run of an escalation step that is due: the incident as it is after it, the run, and the
    // person on call in the step's rotation that it pages.
    struct EscalationRun {
        Incident incident;
        int run = 0;
        std::optional<int> onCall;
    };
    // What the runs are taken by: the policies by identifier; whether an incident's runs wait
    // for now, as in a maintenance window (none: never); who is on call in a step's rotation;
    // whether a step with that person on call pages anyone now (none: always).
    struct EscalationLookups {
        std::function<const EscalationPolicy*(int id)> policyOf;
        std::function<bool(const Incident&)> held;
        std::function<std::optional<int>(const EscalationStep&)> onCallOf;
        std::function<bool(const EscalationStep&, std::optional<int> onCall)> pagesAnyone;
    };
    // The escalation runs due at `now` of the open incidents (only of incident `only`, when
    // given), each taken once: the incident moves on to its next run, due after the step's wait,
    // and keeps the person on call it pages, before the run is handed out. An acknowledged or
    // resolved incident escalates no further; one whose policy is gone or has run its course ends
    // its chain. A held one's due run stays due, to be taken once it is held no more. A step that
    // pages nobody now counts as run and the next one is taken at once, unless it was the last.
    std::vector<EscalationRun> TakeDueEscalations(std::int64_t now,
                                                  const EscalationLookups& lookups,
                                                  std::optional<std::int64_t> only = {});
    // Resolves the ongoing incidents whose rule's quiet time has run out since their last match.
    std::vector<Incident> ResolveQuiet(std::int64_t now, const std::map<int, int>& quietMinutes);
    // Oldest first.
    std::vector<Incident> Ongoing() const;
    struct Figures {
        std::uint64_t ongoing = 0;
        // Changes not yet stored.
        std::uint64_t waiting = 0;
    };
    Figures CurrentFigures() const;

    // Any thread: writes what waits, also after a failed write, takes over what other programs on
    // the database changed, and keeps the ledger. The owner's timer calls it each second, so that
    // changes kept through an outage follow once the server answers, and an incident acknowledged
    // in one program shows in the other.
    void Flush();
    // Writes what waits once more and keeps the ledger, then ends the desk's thread.
    void Stop();

  private:
    using Key = std::pair<int, std::string>;
    // A change not yet stored; a count replaced in place counts up its revision.
    struct Waiting {
        IncidentChange change;
        std::uint64_t revision = 0;
    };

    std::optional<Incident> Close(Key key, std::int64_t now, const std::string& by)
        REQUIRES(mutex_);
    // A new incident's first match, all but its identifier.
    void Begin(Incident& incident, const Rule& rule, const std::string& source, std::int64_t now,
               AlarmMethodSet paging, bool inMaintenance) REQUIRES(mutex_);
    Incident* Find(std::int64_t id) REQUIRES(mutex_);
    void RestoreOpenings(IncidentStore& store);
    // Under the incidents' lock, so that the changes of one incident wait in the order they were
    // made.
    void Journal(const Incident& incident, std::optional<IncidentEvent> event) REQUIRES(mutex_);
    // On the desk's thread: the waiting changes in batches, until one fails. After a failure only
    // `retry` writes again, so that a storm during an outage does not knock at the server per
    // match.
    void WriteWaiting(bool retry);
    bool Written();
    // On the desk's thread: the incidents other programs changed since the last look.
    void Follow();
    // Their changes that this desk has not made itself: the state only moves on, the count and
    // the last match only grow; an incident another program opened is going here too.
    void TakeOver(const std::vector<Incident>& stored) EXCLUDES(mutex_);
    // On the desk's thread: the ledger anew, when anything changed since it was last kept.
    void KeepLedger();

    std::function<ConnectionParameters()> database_;
    mutable Mutex mutex_;
    std::map<Key, Incident> ongoing_ GUARDED_BY(mutex_);
    std::int64_t lastId_ GUARDED_BY(mutex_) = 0;
    // The incidents this desk resolved: a row read before its resolve was stored does not bring
    // one back.
    std::unordered_set<std::int64_t> closed_ GUARDED_BY(mutex_);
    // By rule and source, the last incident this desk resolved.
    std::map<Key, std::int64_t> lastClosed_ GUARDED_BY(mutex_);
    // After ClaimOpenings: the first matches whose opening is being claimed, with the matches
    // since, and the first one's text.
    bool claimsOpenings_ GUARDED_BY(mutex_) = false;
    struct Claiming {
        Incident incident;
        std::string firstText;
    };
    std::map<Key, Claiming> claiming_ GUARDED_BY(mutex_);
    RecentOpenings openings_ GUARDED_BY(mutex_);
    // Taken after mutex_ where both are held.
    mutable Mutex waitingMutex_;
    std::list<Waiting> waiting_ GUARDED_BY(waitingMutex_);
    // By incident: its waiting count with no event of the incident after it, which the next count
    // replaces, so that a storm of matches leaves one write per incident, not one per match.
    std::unordered_map<std::int64_t, std::list<Waiting>::iterator> latestCount_
        GUARDED_BY(waitingMutex_);
    // The keys of history lines.
    std::mt19937_64 lineKeys_ GUARDED_BY(mutex_){std::random_device{}()};
    // Whether anything changed since the ledger was last kept.
    bool changed_ GUARDED_BY(waitingMutex_) = false;
    // Whether a write is posted and has not yet begun.
    std::atomic<bool> writePosted_{false};
    // The desk thread's own: its connection, made when first needed and again after a failure;
    // whether the last write failed, and the ledger's, so that an outage is logged once.
    std::optional<DatabaseConnection> connection_;
    bool failing_ = false;
    std::optional<IncidentLedger> ledger_;
    bool ledgerFailing_ = false;
    // The server time the desk follows the store's changes from; none before Restore.
    std::string followMark_;
    // Last: its thread ends before the rest goes.
    OrderedWorker worker_;
};

}  // namespace trevalon
