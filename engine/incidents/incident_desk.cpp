/*
 * The ongoing incidents are kept in a map under mutex_, and every change to one waits as an entry
 * in a list under waitingMutex_. The desk's ordered worker writes that list to the store in
 * batches. Callers on any thread change incidents and Journal each change, which posts at most one
 * pending write at a time. Flush, called regularly, retries writes after a failure, reads what
 * other programs changed, and rewrites the ledger. OpenLedger loads what the last run kept, and
 * Restore writes it before replacing the map with the store's ongoing incidents. In a cluster,
 * ClaimOpenings diverts first matches into claiming_ until Settle places them.
 */
#include "engine/incidents/incident_desk.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <future>

#include "foundation/clock.h"
#include "foundation/diagnostic_log.h"

namespace trevalon {
namespace {

// A batch stays well below the server's smallest packet limit, and is one transaction.
constexpr std::size_t kBatchChanges = 500;
constexpr std::size_t kBatchBytes = 1024 * 1024;
// Far more than resolve in the seconds a stale row can be read in.
constexpr std::size_t kClosedKept = 100000;

// An estimate of a change's size for the batch limit: a flat 256 plus the lengths of its strings.
// A 40-byte source, a 100-byte last text and an event text of 100 give 496.
std::size_t ChangeBytes(const IncidentChange& change) {
    std::size_t bytes = 256 + change.incident.source.size() + change.incident.lastText.size() +
                        change.incident.acknowledgedBy.size() + change.incident.resolvedBy.size();
    if (change.event) {
        bytes += change.event->actor.size() + change.event->text.size();
    }
    return bytes;
}

}  // namespace

IncidentDesk::IncidentDesk(std::function<ConnectionParameters()> database)
    : database_(std::move(database)) {}

IncidentDesk::~IncidentDesk() {
    Stop();
}

// Kept ongoing incidents replace any with the same rule and source, and lastId_ only grows. Kept
// waiting changes are appended with revision 0 and no latestCount_ entry, so a later count of the
// same incident is queued after them instead of replacing one.
void IncidentDesk::OpenLedger(std::string path) {
    IncidentLedger ledger(std::move(path));
    if (std::optional<LedgerState> kept = ledger.Load()) {
        MutexLock lock(mutex_);
        lastId_ = std::max(lastId_, kept->lastId);
        for (Incident& incident : kept->ongoing) {
            Key key{incident.ruleId, incident.source};
            ongoing_.insert_or_assign(std::move(key), std::move(incident));
        }
        // Taken while mutex_ is held, in the order the header sets for the two locks.
        MutexLock waiting(waitingMutex_);
        for (IncidentChange& change : kept->waiting) {
            waiting_.push_back({std::move(change)});
        }
    }
    // ledger_ is assigned on the worker's thread, where KeepLedger alone uses it; until this task
    // runs, KeepLedger finds no ledger and keeps nothing.
    worker_.Post([this, ledger = std::move(ledger)] { ledger_ = ledger; });
}

void IncidentDesk::Restore(DatabaseConnection& connection) {
    // What the ledger kept goes first, so that the store then holds everything this desk knew.
    std::promise<bool> written;
    // The caller blocks on the promise until the worker has run a retrying write. `written` is
    // false while anything still waits; then the store is not read, and the ledger's incidents
    // stay.
    worker_.Post([this, &written] {
        WriteWaiting(true);
        written.set_value(Written());
    });
    if (!written.get_future().get()) {
        return;
    }
    IncidentStore store(connection);
    // The server's time is read before the incidents, so a row that changes during the reading
    // lies at or after the mark Follow later reads from.
    std::string mark = store.ServerTime();
    std::vector<Incident> ongoing = store.Ongoing();
    const std::int64_t lastId = store.LastId();
    {
        MutexLock lock(mutex_);
        lastId_ = std::max(lastId_, lastId);
        // The store's ongoing incidents replace the map wholesale, including those the ledger
        // brought, while lastId_ keeps the larger of both.
        ongoing_.clear();
        for (Incident& incident : ongoing) {
            Key key{incident.ruleId, incident.source};
            ongoing_.insert_or_assign(std::move(key), std::move(incident));
        }
    }
    // followMark_ is set on the worker, the only thread that reads it; until then Follow finds it
    // empty and reads nothing.
    worker_.Post([this, mark = std::move(mark)] { followMark_ = mark; });
    RestoreOpenings(store);
}

// Seeds the flap counter with the openings of the last kWindowSeconds, counted back from the
// engine clock in whole seconds since the epoch, so openings soon after a restart count the
// earlier ones as flaps.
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
                                          AlarmMethodSet paging, bool inMaintenance) {
    MutexLock lock(mutex_);
    Key key{rule.id, source};
    // While openings are claimed, a rule and source with no ongoing incident gathers its matches
    // in claiming_. The first match begins the incident without an identifier, nothing is
    // journalled, and the reply gives `first` as `claims` together with the last incident this
    // desk closed for the key.
    if (claimsOpenings_ && !ongoing_.contains(key)) {
        const auto [at, first] = claiming_.try_emplace(key);
        Incident& incident = at->second.incident;
        if (first) {
            Begin(incident, rule, source, now, paging, inMaintenance);
            at->second.firstText = text;
        }
        ++incident.count;
        incident.lastSeen = now;
        incident.lastText = text;
        const auto closed = lastClosed_.find(key);
        return {false, 0, first, closed != lastClosed_.end() ? closed->second : 0};
    }
    // Otherwise the incident is found or opened; a new one takes the next identifier, so lastId_
    // 41 gives 42.
    const auto [at, opened] = ongoing_.try_emplace(std::move(key));
    Incident& incident = at->second;
    if (opened) {
        incident.id = ++lastId_;
        Begin(incident, rule, source, now, paging, inMaintenance);
    }
    ++incident.count;
    incident.lastSeen = now;
    incident.lastText = text;
    std::optional<IncidentEvent> event;
    // Only the opening carries an event; each later match journals a bare count, which Journal
    // folds into the incident's latest waiting count.
    if (opened) {
        event = IncidentEvent{now, "opened", {}, text};
    }
    Journal(incident, std::move(event));
    return {opened, incident.id};
}

void IncidentDesk::Begin(Incident& incident, const Rule& rule, const std::string& source,
                         std::int64_t now, AlarmMethodSet paging, bool inMaintenance) {
    incident.ruleId = rule.id;
    incident.source = source;
    incident.opened = now;
    // Starts at 0 because the caller also counts this first match, leaving a new incident with
    // count 1.
    incident.count = 0;
    incident.paged = paging;
    incident.escalationPolicy = rule.incidents.escalationPolicy;
    // With a policy, escalation is due at once; 0 means no run is scheduled.
    incident.nextEscalation = incident.escalationPolicy != 0 ? now : 0;
    incident.flaps = openings_.Open(rule.id, source, now);
    // In maintenance nothing is paged and no run is scheduled; EndMaintenance later sets both.
    if (inMaintenance) {
        incident.inMaintenance = true;
        incident.paged = {};
        incident.nextEscalation = 0;
    }
}

void IncidentDesk::ClaimOpenings() {
    MutexLock lock(mutex_);
    claimsOpenings_ = true;
}

IncidentDesk::Matched IncidentDesk::Settle(int ruleId, const std::string& source, bool opens,
                                           std::int64_t id) {
    MutexLock lock(mutex_);
    Key key{ruleId, source};
    const auto found = claiming_.find(key);
    // No claim waits for this key, either because it was never made or because it is already
    // settled.
    if (found == claiming_.end()) {
        return {};
    }
    // The claim is removed before the checks, so it ends even when nothing is opened or joined.
    Claiming claiming = std::move(found->second);
    claiming_.erase(found);
    Incident& incident = claiming.incident;
    // Neither opening nor joining: the gathered matches are dropped.
    if (!opens && id == 0) {
        return {};
    }
    // A given identifier raises lastId_ so that this desk never hands it out again; an opening
    // with id 0 takes the next one of its own.
    lastId_ = std::max(lastId_, id);
    if (opens) {
        incident.id = id != 0 ? id : ++lastId_;
        // The opening event carries the first match's time and text, while the incident it
        // journals already holds the count of every match gathered since.
        Journal(incident, IncidentEvent{incident.opened, "opened", {}, claiming.firstText});
        ongoing_.insert_or_assign(std::move(key), incident);
        return {true, incident.id};
    }
    // The other node counted the messages both received: the larger count holds them once.
    const auto known = ongoing_.find(key);
    // The joined incident is already here, for instance taken over from the store. Counts merge by
    // maximum (5 here and 3 gathered keep 5), and the later last match brings its text.
    if (known != ongoing_.end() && known->second.id == id) {
        Incident& joined = known->second;
        joined.count = std::max(joined.count, incident.count);
        if (incident.lastSeen >= joined.lastSeen) {
            joined.lastSeen = incident.lastSeen;
            joined.lastText = incident.lastText;
        }
        Journal(joined, std::nullopt);
        return {false, id};
    }
    // Not known here yet: the gathered matches become the other node's incident, journalled as a
    // count under its identifier.
    incident.id = id;
    Journal(incident, std::nullopt);
    ongoing_.insert_or_assign(std::move(key), incident);
    return {false, id};
}

std::int64_t IncidentDesk::LastId() const {
    MutexLock lock(mutex_);
    return lastId_;
}

std::vector<Incident> IncidentDesk::EndMaintenance(std::int64_t now, const PagingOf& pagingOf) {
    std::vector<Incident> ended;
    MutexLock lock(mutex_);
    for (auto& [key, incident] : ongoing_) {
        if (!incident.inMaintenance) {
            continue;
        }
        // An incident that pagingOf gives no methods for stays in maintenance, to be tried again
        // at a later call.
        const std::optional<AlarmMethodSet> paging = pagingOf(incident);
        if (!paging) {
            continue;
        }
        incident.inMaintenance = false;
        incident.paged = *paging;
        incident.nextEscalation = incident.escalationPolicy != 0 ? now : 0;
        Journal(incident, IncidentEvent{now, "note", {}, "maintenance window ended"});
        ended.push_back(incident);
    }
    return ended;
}

// Called under mutex_ by Recover, Resolve and ResolveQuiet, each of which journals the resolve
// itself.
std::optional<Incident> IncidentDesk::Close(Key key, std::int64_t now, const std::string& by) {
    const auto found = ongoing_.find(key);
    if (found == ongoing_.end()) {
        return std::nullopt;
    }
    Incident incident = std::move(found->second);
    ongoing_.erase(found);
    // closed_ and lastClosed_ are emptied together once kClosedKept identifiers have gathered: the
    // close that finds 100000 clears both and then keeps only itself.
    if (closed_.size() >= kClosedKept) {
        closed_.clear();
        lastClosed_.clear();
    }
    closed_.insert(incident.id);
    lastClosed_.insert_or_assign(key, incident.id);
    incident.state = IncidentState::kResolved;
    incident.resolved = now;
    incident.resolvedBy = by;
    return incident;
}

// A linear search, since the map is keyed by rule and source, not by identifier; nullptr when no
// ongoing incident has `id`.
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
    MutexLock lock(mutex_);
    std::optional<Incident> resolved = Close(Key{ruleId, source}, now, by);
    if (resolved) {
        Journal(*resolved, IncidentEvent{now, "resolved", {}, by});
    }
    return resolved;
}

std::optional<Incident> IncidentDesk::Acknowledge(std::int64_t id, std::int64_t now,
                                                  const std::string& who, const std::string& how) {
    MutexLock lock(mutex_);
    Incident* incident = Find(id);
    // Only an open incident is acknowledged; a second acknowledgement finds kAcknowledged and
    // returns nothing, so the event is journalled once.
    if (incident == nullptr || incident->state != IncidentState::kOpen) {
        return std::nullopt;
    }
    incident->state = IncidentState::kAcknowledged;
    incident->acknowledgedBy = who;
    Journal(*incident, IncidentEvent{now, "acknowledged", who, how});
    return *incident;
}

std::optional<Incident> IncidentDesk::Resolve(std::int64_t id, std::int64_t now,
                                              const std::string& by) {
    MutexLock lock(mutex_);
    const Incident* incident = Find(id);
    if (incident == nullptr) {
        return std::nullopt;
    }
    // Close finds the incident again by the rule and source that key the map, so it returns a
    // value here.
    std::optional<Incident> resolved = Close(Key{incident->ruleId, incident->source}, now, by);
    Journal(*resolved, IncidentEvent{now, "resolved", by, by});
    return resolved;
}

bool IncidentDesk::AddNote(std::int64_t id, std::int64_t now, const std::string& actor,
                           const std::string& text) {
    MutexLock lock(mutex_);
    Incident* incident = Find(id);
    if (incident == nullptr) {
        return false;
    }
    Journal(*incident, IncidentEvent{now, "note", actor, text});
    return true;
}

std::vector<IncidentDesk::EscalationRun> IncidentDesk::TakeDueEscalations(
    std::int64_t now, const EscalationLookups& lookups, std::optional<std::int64_t> only) {
    std::vector<EscalationRun> due;
    MutexLock lock(mutex_);
    for (auto& [key, incident] : ongoing_) {
        // Skipped: any other incident when `only` is given, any not open, any with no run
        // scheduled or not yet due, and any held. A held incident keeps its nextEscalation, so it
        // is taken at the first call after it is released.
        if ((only && incident.id != *only) || incident.state != IncidentState::kOpen ||
            incident.nextEscalation == 0 || incident.nextEscalation > now ||
            (lookups.held && lookups.held(incident))) {
            continue;
        }
        const EscalationPolicy* policy = lookups.policyOf(incident.escalationPolicy);
        // A missing policy, or one whose runs are spent, ends the chain; the cleared
        // nextEscalation is journalled as a bare change.
        if (policy == nullptr || incident.escalationRuns >= policy->Runs()) {
            incident.nextEscalation = 0;
            Journal(incident, std::nullopt);
            continue;
        }
        int run = 0;
        std::optional<int> onCall;
        bool pages = false;
        std::vector<std::string> steps;
        // Runs are taken until one pages someone or none are left, and each run is named for its
        // step. With 3 steps, run 4 is named step 2 (4 % 3 + 1).
        do {
            run = incident.escalationRuns++;
            const EscalationStep& step = policy->StepOfRun(run);
            onCall = lookups.onCallOf(step);
            pages = !lookups.pagesAnyone || lookups.pagesAnyone(step, onCall);
            steps.push_back("step " +
                            std::to_string(run % static_cast<int>(policy->steps.size()) + 1) +
                            " of " + policy->name + (pages ? "" : ", nobody on duty"));
        } while (!pages && incident.escalationRuns < policy->Runs());
        // The person on call of the last run taken is added to pagedOnCall once, even when that
        // run pages nobody.
        if (onCall && std::find(incident.pagedOnCall.begin(), incident.pagedOnCall.end(),
                                *onCall) == incident.pagedOnCall.end()) {
            incident.pagedOnCall.push_back(*onCall);
        }
        // The next run is due after the wait of the step just run, so 15 minutes gives now + 900;
        // it is 0 once the policy's runs are spent.
        incident.nextEscalation = incident.escalationRuns < policy->Runs()
                                      ? now + std::int64_t{policy->StepOfRun(run).waitMinutes} * 60
                                      : 0;
        for (std::string& step : steps) {
            Journal(incident, IncidentEvent{now, "escalated", {}, std::move(step)});
        }
        // A chain that ran out without paging anyone is journalled but not handed out.
        if (pages) {
            due.push_back({incident, run, onCall});
        }
    }
    return due;
}

std::vector<Incident> IncidentDesk::ResolveQuiet(std::int64_t now,
                                                 const std::map<int, int>& quietMinutes) {
    std::vector<Incident> resolved;
    MutexLock lock(mutex_);
    std::vector<Key> due;
    // Keys are gathered first, since Close erases from the map being walked.
    for (const auto& [key, incident] : ongoing_) {
        const auto quiet = quietMinutes.find(incident.ruleId);
        // A rule with no entry, or with 0 minutes, never resolves quietly. With 10 minutes, an
        // incident last matched at 1000 is resolved once now reaches 1600.
        if (quiet != quietMinutes.end() && quiet->second > 0 &&
            now - incident.lastSeen >= std::int64_t{quiet->second} * 60) {
            due.push_back(key);
        }
    }
    for (Key& key : due) {
        // Read before Close moves the incident out of the map.
        const std::int64_t lastSeen = ongoing_.at(key).lastSeen;
        const int minutes = quietMinutes.at(key.first);
        const std::string since =
            FormatDateTime(ToLocalTime(TimePoint(std::chrono::seconds(lastSeen))));
        resolved.push_back(
            *Close(std::move(key), now,
                   "no match for " + std::to_string(minutes) + " min since " + since));
        Journal(resolved.back(), IncidentEvent{now, "resolved", {}, resolved.back().resolvedBy});
    }
    return resolved;
}

// Copied under the lock and sorted after it is released, which keeps the lock short; the map
// itself is ordered by rule and source.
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

// The two locks are taken one after the other, so the figures may come from slightly different
// moments.
IncidentDesk::Figures IncidentDesk::CurrentFigures() const {
    Figures figures;
    {
        MutexLock lock(mutex_);
        figures.ongoing = ongoing_.size();
    }
    MutexLock lock(waitingMutex_);
    figures.waiting = waiting_.size();
    return figures;
}

void IncidentDesk::Journal(const Incident& incident, std::optional<IncidentEvent> event) {
    if (event) {
        // Each event draws a fresh random key from lineKeys_, which is guarded by mutex_, held by
        // the caller.
        event->key = lineKeys_();
    }
    {
        MutexLock lock(waitingMutex_);
        changed_ = true;
        const auto latest = latestCount_.find(incident.id);
        // A bare count whose incident already has a latest waiting count overwrites that entry and
        // raises its revision, so a write already running with the old copy leaves the entry
        // queued.
        if (!event && latest != latestCount_.end()) {
            latest->second->change.incident = incident;
            ++latest->second->revision;
            return;
        }
        // Otherwise the change is queued. A count becomes the incident's latest count, while an
        // event ends that role, so later counts queue after the event instead of rewriting a count
        // before it.
        const bool count = !event;
        waiting_.push_back({{incident, std::move(event)}});
        if (count) {
            latestCount_.emplace(incident.id, std::prev(waiting_.end()));
        } else if (latest != latestCount_.end()) {
            latestCount_.erase(latest);
        }
    }
    // One posted write takes every change made before it begins.
    if (!writePosted_.exchange(true)) {
        worker_.Post([this] {
            writePosted_ = false;
            WriteWaiting(false);
        });
    }
}

void IncidentDesk::Flush() {
    // Run in order on the worker: the retrying write first, then Follow, whose TakeOver skips
    // incidents still waiting, then the ledger with whatever remains.
    worker_.Post([this] {
        WriteWaiting(true);
        Follow();
        KeepLedger();
    });
}

void IncidentDesk::Stop() {
    Flush();
    worker_.Stop();
}

void IncidentDesk::WriteWaiting(bool retry) {
    // After a failure only a retrying call, from Flush or Restore, writes; a plain posted write
    // returns at once.
    if (failing_ && !retry) {
        return;
    }
    for (;;) {
        std::vector<std::list<Waiting>::iterator> taken;
        std::vector<std::uint64_t> revisions;
        std::vector<IncidentChange> batch;
        {
            MutexLock lock(waitingMutex_);
            // A batch takes changes from the front, in order, up to 500 changes or 1 MiB of
            // estimate. The limit is checked before each change is added, so the last change taken
            // may pass the byte limit.
            std::size_t bytes = 0;
            for (auto at = waiting_.begin();
                 at != waiting_.end() && batch.size() < kBatchChanges && bytes < kBatchBytes;
                 ++at) {
                // Iterators and revisions are kept so that, after the write, only entries left
                // unchanged are removed; list iterators stay valid while other entries are added.
                taken.push_back(at);
                revisions.push_back(at->revision);
                batch.push_back(at->change);
                bytes += ChangeBytes(at->change);
            }
        }
        if (batch.empty()) {
            return;
        }
        try {
            // A connection is made when there is none or it dropped, asking database_ for its
            // parameters each time.
            if (!connection_ || !connection_->Connected()) {
                connection_.emplace();
                connection_->Connect(database_());
            }
            IncidentStore(*connection_).Write(batch);
        } catch (const std::exception& error) {
            // Kept, in order, for the next retry; said once an outage.
            connection_.reset();
            if (!failing_) {
                WriteDiagnostic("Incident " + std::to_string(batch.front().incident.id) +
                                    " is not yet stored : " + error.what(),
                                kLevelWarning);
            }
            failing_ = true;
            return;
        }
        failing_ = false;
        MutexLock lock(waitingMutex_);
        // Set so that the ledger is kept again now that fewer changes wait.
        changed_ = true;
        for (std::size_t n = 0; n < taken.size(); ++n) {
            // A count replaced while it was written stays, to be written as it is now; being the
            // latest of its incident, nothing of the incident waits after it.
            if (taken[n]->revision != revisions[n]) {
                continue;
            }
            // The incident loses its latest-count entry only when that entry points at this one,
            // so a count queued after it keeps its role.
            const auto latest = latestCount_.find(taken[n]->change.incident.id);
            if (latest != latestCount_.end() && latest->second == taken[n]) {
                latestCount_.erase(latest);
            }
            waiting_.erase(taken[n]);
        }
    }
}

void IncidentDesk::Follow() {
    if (followMark_.empty() || failing_) {
        return;
    }
    std::vector<Incident> stored;
    try {
        // Uses the same connection as the writes, and makes it again in the same way when needed.
        if (!connection_ || !connection_->Connected()) {
            connection_.emplace();
            connection_->Connect(database_());
        }
        stored = IncidentStore(*connection_).ChangedSince(followMark_);
    } catch (const std::exception&) {
        // The next write says so, and the next look reads from the same mark.
        connection_.reset();
        return;
    }
    TakeOver(stored);
}

void IncidentDesk::TakeOver(const std::vector<Incident>& stored) {
    if (stored.empty()) {
        return;
    }
    MutexLock lock(mutex_);
    // mutex_ is taken first, as everywhere the two locks are held together.
    MutexLock waiting(waitingMutex_);
    // An incident with a change of this desk still waiting is taken over after it is written.
    std::unordered_set<std::int64_t> mine;
    // An incident with a change still queued here is skipped this round, so a stored row older
    // than this desk's own change does not overwrite it.
    for (const Waiting& change : waiting_) {
        mine.insert(change.change.incident.id);
    }
    for (const Incident& incident : stored) {
        // Every stored identifier raises lastId_, even for skipped incidents, so a new opening
        // never reuses one.
        lastId_ = std::max(lastId_, incident.id);
        if (mine.contains(incident.id)) {
            continue;
        }
        const auto at = ongoing_.find(Key{incident.ruleId, incident.source});
        if (at == ongoing_.end()) {
            // An unknown ongoing incident is adopted unless this desk closed it, so a stale row
            // does not reopen it. Changes taken over are not journalled; changed_ only makes the
            // ledger keep them.
            if (incident.Ongoing() && !closed_.contains(incident.id)) {
                ongoing_.emplace(Key{incident.ruleId, incident.source}, incident);
                changed_ = true;
            }
            continue;
        }
        Incident& known = at->second;
        // Another incident of the same rule and source is going here; it stays, and the stored one
        // is ignored.
        if (known.id != incident.id) {
            continue;
        }
        // Closed elsewhere: removed here and remembered in closed_.
        if (!incident.Ongoing()) {
            closed_.insert(incident.id);
            ongoing_.erase(at);
            changed_ = true;
            continue;
        }
        // Only a later state, in IncidentState's order, is taken, together with its acknowledger.
        if (incident.state > known.state) {
            known.state = incident.state;
            known.acknowledgedBy = incident.acknowledgedBy;
            changed_ = true;
        }
        if (known.inMaintenance && !incident.inMaintenance) {
            known.inMaintenance = false;
            known.paged = incident.paged;
            changed_ = true;
        }
        // More runs elsewhere: their schedule and the people paged replace this desk's.
        if (incident.escalationRuns > known.escalationRuns) {
            known.escalationRuns = incident.escalationRuns;
            known.nextEscalation = incident.nextEscalation;
            known.pagedOnCall = incident.pagedOnCall;
            changed_ = true;
        }
        // Counts merge by maximum, so 7 here and 9 stored give 9; a last match that is not older
        // brings its text.
        if (incident.lastSeen > known.lastSeen || incident.count > known.count) {
            known.count = std::max(known.count, incident.count);
            if (incident.lastSeen >= known.lastSeen) {
                known.lastSeen = incident.lastSeen;
                known.lastText = incident.lastText;
            }
            changed_ = true;
        }
    }
}

bool IncidentDesk::Written() {
    MutexLock lock(waitingMutex_);
    return waiting_.empty();
}

void IncidentDesk::KeepLedger() {
    if (!ledger_) {
        return;
    }
    LedgerState state;
    {
        MutexLock lock(mutex_);
        MutexLock waiting(waitingMutex_);
        // The snapshot is taken under both locks so that the ongoing map and the waiting list
        // agree, and changed_ is cleared before the write.
        if (!changed_) {
            return;
        }
        changed_ = false;
        state.lastId = lastId_;
        for (const auto& [key, incident] : ongoing_) {
            state.ongoing.push_back(incident);
        }
        for (const Waiting& change : waiting_) {
            state.waiting.push_back(change.change);
        }
    }
    // Written outside the locks. On failure changed_ is set again so that the next Flush retries,
    // and the error is logged only once until a keep succeeds.
    try {
        ledger_->Keep(state);
        ledgerFailing_ = false;
    } catch (const std::exception& error) {
        if (!ledgerFailing_) {
            WriteDiagnostic(error.what(), kLevelWarning);
        }
        ledgerFailing_ = true;
        MutexLock waiting(waitingMutex_);
        changed_ = true;
    }
}

}  // namespace trevalon
