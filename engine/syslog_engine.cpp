/*
 * Runs the syslog engine on an owner loop thread. It loads and publishes settings, brings up the
 * database, builds the reception path of work pool, alarm dispatcher and message pipeline, and
 * drives periodic work through repeating timers. Start-up goes through PrepareDatabase,
 * FinishBootstrap and ArmInitialisation, then on a timer tick into RunArmedInitialisation. That
 * either calls Initialise or, while the server cannot be reached, starts reception alone and
 * retries the database on its own timer. Work from other threads returns through owner_.Post,
 * guarded by the weak alive_ pointer and the shutDown_ flag, and Shutdown takes the parts down in
 * a fixed order.
 */
#include "engine/syslog_engine.h"

#include "engine/alarms/alarm_dispatcher.h"
#include "engine/configuration/configuration_loaders.h"
#include "engine/database/server_outage.h"
#include "engine/engine_deliveries.h"
#include "engine/pool/work_item_pool.h"
#include "engine/rows/repeated_failure_log.h"
#include "engine/rows/syslog_row_job.h"
#include "engine/rules/rule_matching.h"
#include "engine/watch/last_seen_store.h"
#include "foundation/app_paths.h"
#include "foundation/catalogue.h"
#include "foundation/diagnostic_log.h"
#include "foundation/program_end.h"
#include "foundation/settings_file.h"
#include "foundation/syslog_columns.h"
#include "foundation/utf8_text.h"

namespace trevalon {
namespace {

// Claims of alarms that go to the cluster's database at once; more wait for one of them.
constexpr std::size_t kClaimConnections = 4;

constexpr std::string_view kNotReadyToReceiveLine =
    "Reception cannot start before the start-up has finished.";

constexpr std::string_view kHouseKeepingStillRunsLine =
    "Housekeeping of the last hour still runs; this hour's is left out.";

constexpr std::string_view kDatabaseAwaitedLine =
    "MySQL server cannot be reached; reception starts without it and the database start-up "
    "follows when it answers.";

// Whether the server answers at all, whatever it says: a quiet try, since the start-up logs
// its own failures once it runs.
bool ServerAnswers(const EngineSettings& settings) {
    // Any DatabaseError that ServerUnreachable does not class as unreachable still counts as an
    // answer. RetryDatabaseStart then goes on to PrepareDatabase, which sorts out what kind of
    // failure it was.
    DatabaseConnection probe;
    try {
        probe.Connect(ConnectionParameters{settings.Database.Host,
                                           settings.Database.Port,
                                           settings.Database.DBUsername,
                                           settings.Database.DBPassword,
                                           {}});
    } catch (const DatabaseError& error) {
        return !ServerUnreachable(error);
    }
    return true;
}

// This program's name in the cluster; empty when it is in none.
std::string ClusterNode(const EngineSettings& settings) {
    // Falls back to the host name when the cluster is on but no node name is set.
    if (!settings.System.ClusterEnable) {
        return {};
    }
    return settings.System.ClusterNodeName.empty() ? settings.HostName
                                                   : settings.System.ClusterNodeName;
}

}  // namespace

// The callbacks handed to smsReplies_, status_, reload_ and configurationWorker_ capture this and
// read members at call time, so acknowledging or resolving through them returns false until the
// pipeline exists. Of the four repeating timers started below, CheckSchedule waits for
// scheduleArmed_, and WriteDueSummaries and CheckItself wait for pipeline_. StartHouseKeeping
// checks only Leading().
SyslogEngine::SyslogEngine(OwnerLoop& owner, EngineSettings settings, PipelineVariant variant,
                           EngineTimings timings, std::string databaseName)
    : owner_(owner),
      timings_(timings),
      variant_(std::move(variant)),
      settings_(std::move(settings)),
      rowConnections_(settings_.Current()->DbBackup.Connections),
      database_(settings_, std::move(databaseName)),
      smsReplies_(
          owner,
          SmsReplyParts{[this] { return configuration_.Snapshot(); },
                        [this] { return incidents_.Ongoing(); },
                        [this](std::int64_t id, const std::string& who, const std::string& how) {
                            return AcknowledgeIncident(id, who, how);
                        },
                        [this](std::int64_t id, const std::string& who, const std::string& how) {
                            return ResolveIncident(id, who, how);
                        },
                        [this](const std::string& number, const std::string& text) {
                            SendSmsAnswer(number, text);
                        }}),
      reception_(*this, settings_),
      status_(owner, rowConnections_.Hold(),
              [this](const LinkRequest& request) { return links_.Answer(request); }),
      reload_([this] { return SystemDatabase(); }, configuration_),
      configurationWorker_(
          owner_, [this] { return SystemDatabase(); },
          [this](ConfigurationPart what, std::function<void()> done) {
              Reload(what, std::move(done));
          }) {
    // Rows go where the shared database's statements go: the scratch databases of tests too.
    rowConnections_.SetDatabaseName(database_.DatabaseName());
    // Cut to fit its column, so that no row is refused for it. Read once: the column is there
    // only when the cluster was on at the start.
    const std::string node = ClusterNode(*settings_.Current());
    rowConnections_.SetNodeName(std::string(Utf8Prefix(node, kSyslogNodeWidth)));
    status_.ApplySettings(*settings_.Current());
    RegisterEngineDeliveries(deliveries_, settings_, trapAgent_);
    scheduleTimer_ =
        owner_.StartTimer(timings_.schedule, TimerMode::kRepeating, [this] { CheckSchedule(); });
    houseKeepingTimer_ = owner_.StartTimer(timings_.houseKeeping, TimerMode::kRepeating,
                                           [this] { StartHouseKeeping(); });
    summariesTimer_ = owner_.StartTimer(timings_.repeatSummaries, TimerMode::kRepeating,
                                        [this] { WriteDueSummaries(); });
    selfCheckTimer_ =
        owner_.StartTimer(timings_.selfCheck, TimerMode::kRepeating, [this] { CheckItself(); });
}

// Shutdown does not stop any timer, so they are stopped here after it. A Shutdown that has already
// run returns at once.
SyslogEngine::~SyslogEngine() {
    Shutdown();
    owner_.StopTimer(initialisationTimer_);
    owner_.StopTimer(databaseRetryTimer_);
    owner_.StopTimer(scheduleTimer_);
    owner_.StopTimer(houseKeepingTimer_);
    owner_.StopTimer(summariesTimer_);
    owner_.StopTimer(selfCheckTimer_);
}

// The diagnostic log, the status and the row connection count take the new settings before they
// are published. The observer hears of them last, when Current() already returns them.
void SyslogEngine::PublishSettings(EngineSettings settings) {
    PointDiagnosticLog(settings);
    status_.ApplySettings(settings);
    rowConnections_.SetConnections(settings.DbBackup.Connections);
    settings_.Publish(std::move(settings));
    TellObserver([](EngineObserver& observer) { observer.SettingsPublished(); });
}

void SyslogEngine::TellStartUpStep(std::string step) {
    TellObserver(
        [step = std::move(step)](EngineObserver& observer) { observer.StartUpProgress(step); });
}

// On the owner thread the call runs at once. From any other thread it is posted and skipped if
// alive_ has expired by then. observer_ is read when the call runs, not when it is posted.
void SyslogEngine::TellObserver(std::function<void(EngineObserver&)> tell) {
    const auto told = [this, tell = std::move(tell)] {
        if (observer_ != nullptr) {
            tell(*observer_);
        }
    };
    if (owner_.IsOwnerThread()) {
        told();
        return;
    }
    owner_.Post([alive = std::weak_ptr<const bool>(alive_), told] {
        if (!alive.expired()) {
            told();
        }
    });
}

void SyslogEngine::SetObserver(EngineObserver* observer) {
    observer_ = observer;
}

// Blocks the calling thread through the whole database start-up. A false result means credentials
// are needed, and that includes an unreachable server when awaitServer is false.
bool SyslogEngine::Bootstrap(bool awaitServer) {
    LoadAndPublishSettings();
    return FinishBootstrap(PrepareDatabase(), awaitServer);
}

// Unlike Bootstrap, loads no settings and uses those already published. An unreachable server
// counts as a login problem here because awaitServer is passed as false.
void SyslogEngine::BootstrapInBackground(std::function<void(StartUpOutcome)> done) {
    PrepareDatabaseInBackground([this, done = std::move(done)](DatabaseStart start) {
        if (!FinishBootstrap(start, false)) {
            done(StartUpOutcome::kLoginNeeded);
            return;
        }
        done(start == DatabaseStart::kCreated ? StartUpOutcome::kDatabaseCreated
                                              : StartUpOutcome::kReady);
    });
}

// Only brings the database up and arms nothing. Both kUnreachable and kRefused become
// kLoginNeeded.
void SyslogEngine::ConnectDatabaseInBackground(std::function<void(StartUpOutcome)> done) {
    PrepareDatabaseInBackground([done = std::move(done)](DatabaseStart start) {
        done(start == DatabaseStart::kReady     ? StartUpOutcome::kReady
             : start == DatabaseStart::kCreated ? StartUpOutcome::kDatabaseCreated
                                                : StartUpOutcome::kLoginNeeded);
    });
}

// PrepareDatabase runs on startUp_ and its result is posted back to the owner thread. The posted
// task joins the thread, unless shutdown came first, in which case Shutdown joins it. A second
// call before that join would assign to a joinable std::thread, which terminates the program.
void SyslogEngine::PrepareDatabaseInBackground(std::function<void(DatabaseStart)> then) {
    startUp_ = std::thread([this, then = std::move(then)] {
        const DatabaseStart start = PrepareDatabase();
        owner_.Post([this, alive = std::weak_ptr<const bool>(alive_), start, then] {
            if (alive.expired() || shutDown_) {
                return;
            }
            startUp_.join();
            then(start);
        });
    });
}

// LoadSettings fills a copy of the current settings, and the copy is published only once it is
// complete.
void SyslogEngine::LoadAndPublishSettings() {
    EngineSettings loaded = *settings_.Current();
    LoadSettings(loaded);
    PublishSettings(std::move(loaded));
}

// kRefused always fails. kUnreachable fails unless awaitServer is set; in that case
// databaseAwaited_ makes the armed initialisation start reception without the database. kReady and
// kCreated go straight to arming.
bool SyslogEngine::FinishBootstrap(DatabaseStart start, bool awaitServer) {
    if (start == DatabaseStart::kRefused ||
        (start == DatabaseStart::kUnreachable && !awaitServer)) {
        WriteDiagnostic(catalogue::kProvideValidCredentials, kLevelInfo);
        return false;
    }
    if (start == DatabaseStart::kUnreachable) {
        WriteDiagnostic(kDatabaseAwaitedLine, kLevelWarning);
        databaseAwaited_ = true;
    }
    ArmInitialisation(start);
    return true;
}

// If ConnectDatabase(false) succeeds, missing tables are created. Otherwise a successful
// ConnectDatabase(true) leads to CreateDatabase. When both fail, the result is kUnreachable only
// for an unreachable server whose credentials were not refused, and kRefused in every other case.
// It may run on startUp_, so its steps are reported through TellStartUpStep, which posts when off
// the owner thread.
SyslogEngine::DatabaseStart SyslogEngine::PrepareDatabase() {
    const SettingsSnapshot settings = settings_.Current();
    TellStartUpStep("Connecting to the MySQL server " + settings->Database.Host + ":" +
                    settings->Database.Port + " ...");
    if (database_.ConnectDatabase(false)) {
        TellStartUpStep("Checking the tables of the database " + database_.DatabaseName() + " ...");
        database_.CreateMissingTables();
        WriteDiagnostic(catalogue::kApplicationStarts, kLevelInfo);
        return DatabaseStart::kReady;
    }
    if (database_.ConnectDatabase(true)) {
        TellStartUpStep("Creating the database " + database_.DatabaseName() + " ...");
        database_.CreateDatabase();
        WriteDiagnostic(catalogue::kApplicationStarts, kLevelInfo);
        return DatabaseStart::kCreated;
    }
    return database_.ServerUnreachable() && !database_.CredentialsRefused()
               ? DatabaseStart::kUnreachable
               : DatabaseStart::kRefused;
}

// Built from the current snapshot on every call. The lambdas given to reload_ and
// configurationWorker_ therefore follow later settings, while claims_, lease_ and silenceChecker_
// keep the parameters they were built with.
ConnectionParameters SyslogEngine::SystemDatabase() const {
    const SettingsSnapshot settings = settings_.Current();
    return ConnectionParameters{settings->Database.Host, settings->Database.Port,
                                settings->Database.DBUsername, settings->Database.DBPassword,
                                database_.DatabaseName()};
}

void SyslogEngine::ArmInitialisation(DatabaseStart start) {
    // Chosen on each arming; RetryDatabaseStart arms again with the outcome of its own
    // PrepareDatabase.
    const std::chrono::milliseconds delay =
        start == DatabaseStart::kCreated ? timings_.initAfterNewDatabase : timings_.init;
    // Repeating until it succeeds once: a failed initialisation runs again at the next tick.
    initialisationTimer_ =
        owner_.StartTimer(delay, TimerMode::kRepeating, [this] { RunArmedInitialisation(); });
}

// pool_ marks that the reception parts were built, so the awaited path and a later Initialise
// build them only once. claims_ comes first because the pipeline keeps a raw pointer to it. The
// pool and dispatcher stay in locals until the pipeline is made, are then moved into members, and
// status_ is told of them last.
void SyslogEngine::PrepareReception() {
    const SettingsSnapshot settings = settings_.Current();
    if (!pool_) {
        if (settings->System.ClusterEnable) {
            claims_ = std::make_unique<AlarmClaims>(SystemDatabase(), kClaimConnections);
            // Before a match can open an incident that another node opens too.
            incidents_.ClaimOpenings();
        }
        auto pool = std::make_unique<WorkItemPool>(owner_);
        pool->SetMaxPooled(settings->Alarming.NoConcurrentAlarm);
        pool->SetMaxQueueLength(settings->Alarming.NoQueuingAlarm);
        pool->SetMaxQueuedTime(settings->Alarming.QueningSecond);
        auto dispatcher = std::make_unique<AlarmDispatcher>(
            owner_, *pool, deliveries_, [this] { return configuration_.Snapshot(); });
        dispatcher->SetObserver(observer_);
        dispatcher->SetIncidentLinks([this](std::int64_t incident, const std::string& recipient) {
            return links_.LinkFor(incident, recipient);
        });
        dispatcher->InstallHandlers();
        pipeline_ = std::make_unique<MessagePipeline>(
            PipelineParts{settings_, configuration_, *pool, *dispatcher, textFile_, rowConnections_,
                          incidents_, observer_, claims_.get()},
            variant_);
        dispatcher_ = std::move(dispatcher);
        pool_ = std::move(pool);
        status_.SetParts(*pool_, pipeline_->Silence(), incidents_);
    }
    if (settings->DbBackup.Enable) {
        // Called every time PrepareReception runs with backups on, including from Initialise after
        // the awaited path. The cast comes before the multiplication, so 4096 MB gives 4294967296
        // bytes without overflowing int.
        rowConnections_.Hold().Start(
            SystemDatabase(), DriverLibraryPath(settings->AppPath),
            RowSpoolPath(settings->LogFolder),
            static_cast<std::uint64_t>(settings->DbBackup.SpoolLimitMB) * 1024 * 1024);
    }
}

void SyslogEngine::Initialise() {
    const SettingsSnapshot settings = settings_.Current();
    PrepareReception();
    // The lease is made once, and only when the cluster is on at this point; it is started before
    // the configuration is loaded.
    if (!lease_ && settings->System.ClusterEnable) {
        lease_ = std::make_unique<ClusterLease>(
            ClusterLease::Parts{SystemDatabase(), ClusterNode(*settings),
                                std::chrono::seconds(settings->System.ClusterLeaseSeconds),
                                std::chrono::seconds(settings->System.ClusterGraceSeconds)});
        lease_->Start();
        status_.SetCluster(*lease_);
    }
    DatabaseConnection& connection = database_.Connection();
    // Alarm methods, rules and contacts come from the system database connection. The SMS replies
    // then follow the SMS method just loaded, and the watched rules are rebuilt from the same
    // snapshot.
    LoadAlarmMethods(connection, configuration_);
    LoadRulesAndContacts(connection, configuration_);
    smsReplies_.Follow(configuration_.Snapshot()->Method(AlarmMethodKind::kSms));
    KeepWatchedRules();
    // silenceChecker_ marks that this one-time part has already run, so a later Initialise
    // restores nothing again.
    if (!silenceChecker_) {
        // The times kept by the last run, before any check can call their sources silent.
        try {
            pipeline_->Silence().Restore(ReadLastSeen(connection), EngineClock().Now());
        } catch (const std::exception& error) {
            // A failed read is logged and the start-up goes on without the restored data.
            WriteDiagnostic(UnhandledErrorLine(error.what()), kLevelError);
        }
        // The incidents still going when the last run ended, before a match can open another.
        incidents_.OpenLedger(IncidentLedgerPath(settings->LogFolder));
        try {
            incidents_.Restore(connection);
        } catch (const std::exception& error) {
            WriteDiagnostic(UnhandledErrorLine(error.what()), kLevelError);
        }
        // In a cluster every node keeps the times it saw; the leader decides on all of them.
        silenceChecker_ = std::make_unique<SilenceChecker>(SilenceChecker::Parts{
            pipeline_->Silence(), timings_.silenceCheck,
            [this] {
                return reception_.UdpListenerActive() || reception_.TcpListenerActive() ||
                       reception_.TlsListenerActive();
            },
            [this](const SilenceEvent& event) { pipeline_->RaiseSilenceEvent(event); },
            SystemDatabase(),
            settings->System.ClusterEnable ? std::function<bool()>([this] { return Leading(); })
                                           : std::function<bool()>()});
        // Started only after the times and incidents are restored. Outside a cluster, its leader
        // test is an empty function.
        silenceChecker_->Start();
    }
    if (settings->DbBackup.Enable) {
        WarmUpSyslogRowConnections(*settings, rowConnections_);
    }
    // With InitStart off, reception is stopped even if the awaited path had started it. With it
    // on, the receivers start only if no listener is up.
    if (!settings->System.InitStart) {
        StopReceivers();
    } else if (!reception_.UdpListenerActive() && !reception_.TcpListenerActive() &&
               !reception_.TlsListenerActive()) {
        // Not yet started while the start-up waited for the server.
        StartReceivers();
    }
}

void SyslogEngine::StartReceivers() {
    // A receiver thread hands every message to the pipeline; none may run before it exists.
    if (!CanReceive()) {
        WriteDiagnostic(kNotReadyToReceiveLine, kLevelWarning);
        return;
    }
    reception_.StartReceivers();
    // bound is true only when no start problem was reported. The status receives (any listener up
    // or all bound, all bound), so UDP up with TCP failing gives (true, false).
    const bool bound = reception_.StartProblems().empty();
    status_.ReceptionSwitched(bound || reception_.UdpListenerActive() ||
                                  reception_.TcpListenerActive() || reception_.TlsListenerActive(),
                              bound);
    TellReception();
}

void SyslogEngine::StopReceivers() {
    reception_.StopReceivers();
    // Reports (true, true), the same as StartReceivers does when every listener bound.
    status_.ReceptionSwitched(true, true);
    TellReception();
}

ReceptionState SyslogEngine::CurrentReception() const {
    return ReceptionState{reception_.UdpListenerActive(), reception_.TcpListenerActive(),
                          reception_.TlsListenerActive(), reception_.StartProblems()};
}

void SyslogEngine::TellReception() {
    if (observer_ != nullptr) {
        observer_->ReceptionSwitched(CurrentReception());
    }
}

void SyslogEngine::ReloadRulesAndContacts(std::function<void()> done) {
    Reload(ConfigurationPart::kRules, std::move(done));
}

// reload_ calls takeOver once its load is done, possibly from another thread. takeOver therefore
// posts the follow-up to the owner thread and drops it when the engine is gone or shut down; in
// that case done is never called. kSchedule loads nothing and goes straight to takeOver.
void SyslogEngine::Reload(ConfigurationPart what, std::function<void()> done) {
    auto takeOver = [this, alive = std::weak_ptr<const bool>(alive_), what,
                     done = std::move(done)] {
        owner_.Post([this, alive, what, done] {
            if (alive.expired() || shutDown_) {
                return;
            }
            if (what == ConfigurationPart::kRules) {
                if (pipeline_) {
                    pipeline_->KeepRepeatWindows(*configuration_.Snapshot());
                }
                KeepWatchedRules();
            }
            if (what == ConfigurationPart::kAlarmMethods && pipeline_) {
                smsReplies_.Follow(configuration_.Snapshot()->Method(AlarmMethodKind::kSms));
            }
            TellObserver([what](EngineObserver& observer) { observer.ConfigurationChanged(what); });
            if (done) {
                done();
            }
        });
    };
    switch (what) {
        case ConfigurationPart::kRules:
            reload_.RequestRulesAndContacts(std::move(takeOver));
            break;
        case ConfigurationPart::kContacts:
            reload_.RequestContacts(std::move(takeOver));
            break;
        case ConfigurationPart::kAlarmMethods:
            reload_.RequestAlarmMethods(std::move(takeOver));
            break;
        case ConfigurationPart::kSchedule:
            takeOver();
            break;
    }
}

int SyslogEngine::ExecutingWorkItems() const {
    return pool_ ? pool_->ExecutingCount() : 0;
}

void SyslogEngine::CancelWorkItems() {
    if (pool_) {
        pool_->CancelAllWorkItems();
    }
}

void SyslogEngine::Shutdown() {
    if (shutDown_) {
        return;
    }
    // Set first, so that tasks already posted by PrepareDatabaseInBackground and Reload return
    // without acting. startUp_ is then joined here rather than by its posted task.
    shutDown_ = true;
    // The endpoint's threads may wait for this thread, which is about to join them.
    links_.EndWaits();
    status_.Stop();
    if (startUp_.joinable()) {
        startUp_.join();
    }
    houseKeeper_.Stop();
    // The worker first: a save under way still asks for its reload.
    configurationWorker_.Stop();
    reload_.Stop();
    // Receivers stop before the work items are cancelled, so no new message reaches the pool after
    // the cancel.
    if (reception_.UdpListenerActive() || reception_.TcpListenerActive() ||
        reception_.TlsListenerActive()) {
        reception_.StopReceivers();
    }
    if (pool_ && pool_->ExecutingCount() > 0) {
        pool_->CancelAllWorkItems();
    }
    // Row jobs waiting for a shared connection end now instead of when one comes back, and the
    // idle connections close.
    rowConnections_.CloseAll();
    if (claims_) {
        // Claims waiting for a connection end now; what they held back is not paged.
        claims_->Stop();
    }
    // It raises through the pipeline.
    silenceChecker_.reset();
    // After the checker, which asks it; a leader gives its lease up, so another node takes over
    // at its next renewal.
    lease_.reset();
    smsReplies_.Stop();
    // The pool waits for the items still executing; it goes before the dispatcher whose
    // handlers it calls.
    pipeline_.reset();
    pool_.reset();
    claims_.reset();
    dispatcher_.reset();
    incidents_.Stop();
    // Last: every row job has ended, so no row is held after the rows in memory went to the
    // spool.
    rowConnections_.Hold().Stop();
}

// While the server is awaited, the initialisation timer is stopped, reception runs on the parts
// PrepareReception builds, and databaseRetryTimer_ retries the database. Otherwise the schedule is
// armed and the timer stopped only after Initialise returns.
void SyslogEngine::RunArmedInitialisation() {
    if (databaseAwaited_) {
        // Reception runs without the configuration; the rows are held until the server answers.
        owner_.StopTimer(initialisationTimer_);
        initialisationTimer_ = 0;
        PrepareReception();
        if (settings_.Current()->System.InitStart) {
            StartReceivers();
        } else {
            StopReceivers();
        }
        databaseRetryTimer_ = owner_.StartTimer(timings_.databaseRetry, TimerMode::kRepeating,
                                                [this] { RetryDatabaseStart(); });
        return;
    }
    Initialise();
    scheduleArmed_ = true;
    owner_.StopTimer(initialisationTimer_);
    initialisationTimer_ = 0;
    if (database_.SyslogPartitionsPending()) {
        // The rows of an older installation's table move into daily partitions while reception
        // already runs.
        houseKeeper_.StartPreparing(*settings_.Current(), SystemDatabase());
    }
}

void SyslogEngine::RetryDatabaseStart() {
    // The quick probe keeps each retry tick cheap while the server stays silent.
    if (!ServerAnswers(*settings_.Current())) {
        return;
    }
    // The retry timer is stopped before PrepareDatabase and started again only if the server went
    // away in the meantime.
    owner_.StopTimer(databaseRetryTimer_);
    databaseRetryTimer_ = 0;
    const DatabaseStart start = PrepareDatabase();
    if (start == DatabaseStart::kUnreachable) {
        // Gone again before the start-up was through.
        databaseRetryTimer_ = owner_.StartTimer(timings_.databaseRetry, TimerMode::kRepeating,
                                                [this] { RetryDatabaseStart(); });
        return;
    }
    if (start == DatabaseStart::kRefused) {
        WriteDiagnostic(catalogue::kProvideValidCredentials, kLevelInfo);
        RequestProgramEnd(catalogue::kProvideValidCredentials);
        return;
    }
    // Clearing the flag and arming again makes the next tick run Initialise, whose
    // PrepareReception finds the pool already built.
    databaseAwaited_ = false;
    ArmInitialisation(start);
}

void SyslogEngine::CheckSchedule() {
    if (scheduleArmed_) {
        RunScheduleCheck(database_.Connection(), LocalNow(), *this);
    }
}

void SyslogEngine::StartHouseKeeping() {
    // Cluster nodes that do not lead skip housekeeping. Start returns false while the previous run
    // is still going, and this run is then dropped with a warning.
    if (!Leading()) {
        return;
    }
    if (!houseKeeper_.Start(*settings_.Current(), SystemDatabase())) {
        WriteDiagnostic(kHouseKeepingStillRunsLine, kLevelWarning);
    }
}

bool SyslogEngine::Leading() const {
    // Without a lease, a node leads only when the cluster is off. A cluster node whose lease has
    // not been made yet therefore never leads.
    return lease_ ? lease_->Leading() : !settings_.Current()->System.ClusterEnable;
}

IncidentActions SyslogEngine::LinkActions() {
    return {[this] { return OngoingIncidents(); },
            [this](std::int64_t id, const std::string& who, const std::string& how) {
                return AcknowledgeIncident(id, who, how);
            },
            [this](std::int64_t id, const std::string& who, const std::string& how) {
                return ResolveIncident(id, who, how);
            }};
}

bool SyslogEngine::AcknowledgeIncident(std::int64_t id, const std::string& who,
                                       const std::string& how) {
    // False until PrepareReception has built the pipeline.
    return pipeline_ && pipeline_->AcknowledgeIncident(id, who, how);
}

bool SyslogEngine::ResolveIncident(std::int64_t id, const std::string& who,
                                   const std::string& how) {
    return pipeline_ && pipeline_->ResolveIncident(id, who, how);
}

bool SyslogEngine::AddIncidentNote(std::int64_t id, const std::string& actor,
                                   const std::string& text) {
    // Notes go to incidents_ directly, not through the pipeline, so they can be added before it
    // exists. The time is whole seconds since EngineClock's epoch.
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(EngineClock().Now().time_since_epoch());
    return incidents_.AddNote(id, now.count(), actor, text);
}

void SyslogEngine::SendSmsAnswer(const std::string& number, const std::string& text) {
    // The answer is dropped without notice before the dispatcher exists.
    if (!dispatcher_) {
        return;
    }
    AlarmJob job;
    job.method = AlarmMethodKind::kSms;
    job.timeStamp = FormatDateTime(ToLocalTime(EngineClock().Now()));
    job.text = text;
    job.recipient = number;
    dispatcher_->DispatchAlarm(job);
}

void SyslogEngine::WriteDueSummaries() {
    // Summaries and quiet incidents are handled on every node that has a pipeline. Ended
    // maintenance pages and escalations run only on a node that both listens and leads. The row
    // failure counts are written even before the pipeline exists.
    if (pipeline_) {
        pipeline_->RaiseDueSummaries();
        pipeline_->ResolveQuietIncidents();
        // Only the program that receives pages: another on the same database follows along.
        if ((reception_.UdpListenerActive() || reception_.TcpListenerActive() ||
             reception_.TlsListenerActive()) &&
            Leading()) {
            pipeline_->PageEndedMaintenance();
            pipeline_->RunDueEscalations();
        }
    }
    RowFailureLog().WriteDueCounts();
}

void SyslogEngine::CheckItself() {
    if (pipeline_ && (reception_.UdpListenerActive() || reception_.TcpListenerActive() ||
                      reception_.TlsListenerActive())) {
        selfCheck_.Run(*settings_.Current());
    }
}

void SyslogEngine::KeepWatchedRules() {
    if (!pipeline_) {
        return;
    }
    std::vector<WatchedRule> watched;
    const std::shared_ptr<const ConfigurationSnapshot> configuration = configuration_.Snapshot();
    for (const Rule& rule : configuration->rules->Rules()) {
        if (rule.WatchesSources()) {
            // A rule naming one source is watched through that source, and any other through the
            // list NamedSources returns. A rule without a name shows its source text.
            const bool one = NamesOneSource(rule.source);
            watched.push_back({rule.id, rule.silenceMinutes,
                               rule.name.empty() ? rule.source : rule.name,
                               one ? rule.source : std::string(),
                               one ? std::vector<std::string>() : NamedSources(rule.source)});
        }
    }
    // The new list replaces the one the silence tracker held, as of the current time.
    pipeline_->Silence().KeepRules(std::move(watched), EngineClock().Now());
}

void SyslogEngine::OnDatagram(std::string_view datagram, const std::string& senderAddress,
                              bool cut) {
    // pipeline_ is used without a check, so no receiver may deliver before PrepareReception has
    // built it.
    pipeline_->OnDatagram(datagram, senderAddress, cut);
}

void SyslogEngine::OnStreamMessage(std::string_view message, const std::string& peerAddress) {
    pipeline_->OnStreamMessage(message, peerAddress);
}

void SyslogEngine::OnBurst(BurstEvent event) {
    pipeline_->OnBurst(event);
}

}  // namespace trevalon
