#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/alarms/delivery_factories.h"
#include "engine/cluster/alarm_claims.h"
#include "engine/cluster/cluster_lease.h"
#include "engine/configuration/configuration_cache.h"
#include "engine/configuration/shared_database.h"
#include "engine/configuration_reload.h"
#include "engine/configuration_service.h"
#include "engine/configuration_worker.h"
#include "engine/engine_status.h"
#include "engine/incident_links.h"
#include "engine/incident_records.h"
#include "engine/incidents/incident_desk.h"
#include "engine/maintenance_configuration.h"
#include "engine/reception/message_pipeline.h"
#include "engine/reception/reception_schedule.h"
#include "engine/reception/syslog_reception.h"
#include "engine/rotation_configuration.h"
#include "engine/rows/row_connection_caches.h"
#include "engine/self_alarm_configuration.h"
#include "engine/self_check.h"
#include "engine/sms_reply/sms_replies.h"
#include "engine/snmp/snmp_trap_agent.h"
#include "engine/storage/house_keeper.h"
#include "engine/text_file/syslog_text_file.h"
#include "engine/watch/silence_checker.h"
#include "foundation/engine_observer.h"
#include "foundation/engine_settings.h"
#include "foundation/owner_loop.h"

namespace trevalon {

class AlarmDispatcher;
class WorkItemPool;

// How the manager's start-up found the database.
enum class StartUpOutcome {
    kReady,
    // The database did not exist and was made: the first start takes a little longer.
    kDatabaseCreated,
    // No connection could be made: only the database login can go on.
    kLoginNeeded,
};

// The intervals of the engine's timers; tests shorten them.
struct EngineTimings {
    std::chrono::milliseconds init{4000};
    std::chrono::milliseconds initAfterNewDatabase{3000};
    std::chrono::milliseconds schedule{60000};
    std::chrono::milliseconds houseKeeping{3600000};
    // How often the repeat windows of the rules are looked at for summaries that are due, and the
    // counts of repeated row failures (repeated_failure_log.h).
    std::chrono::milliseconds repeatSummaries{1000};
    // How often a start-up that found no server asks it again.
    std::chrono::milliseconds databaseRetry{5000};
    // How often sources are looked at for silence: a silent source is reported at most this
    // long after its limit ran out.
    std::chrono::milliseconds silenceCheck{30000};
    // How often "Trevalon itself" looks at the program's own health.
    std::chrono::milliseconds selfCheck{1000};
};

// The engine both programs run: it owns every part (settings, configuration cache, delivery
// registry, SNMP agent, row connections, text file, shared database, work-item pool, dispatcher,
// pipeline and receivers) and the start-up steps the programs share. Its operations and timers
// run on the owner thread; messages arrive on the receivers' threads.
class SyslogEngine final : public ScheduledReception, private SyslogMessageSink {
  public:
    // `settings` as PrepareInstallation left them; `databaseName` is the system's database.
    // The schedule and housekeeping timers start now.
    SyslogEngine(OwnerLoop& owner, EngineSettings settings, PipelineVariant variant,
                 EngineTimings timings = {},
                 std::string databaseName = std::string(kDefaultDatabaseName));
    ~SyslogEngine() override;
    SyslogEngine(const SyslogEngine&) = delete;
    SyslogEngine& operator=(const SyslogEngine&) = delete;

    // Any thread.
    SettingsSnapshot Settings() const { return settings_.Current(); }
    // Any thread: every part works with `settings` from its next message or job on; the
    // diagnostic log follows them, and so do row connections opened from now on. Receivers and
    // pool limits change when they are started or made again. The observer hears of it on the
    // owner thread.
    void PublishSettings(EngineSettings settings);
    // Who hears of messages, alarm rows and errors to show; before Bootstrap. It must outlive the
    // engine.
    void SetObserver(EngineObserver* observer);

    // Start-up: reads SysInit.ini into the settings and publishes them, then makes the database
    // ready (the tables that are missing, or the whole database when it does not exist) and
    // arms the initialisation, which runs after a few seconds and again at every tick until it
    // succeeded once. False, after logging why, when no connection could be made.
    // With `awaitServer`, a server that cannot be reached (not one that refuses the account) does
    // not fail the start-up: the initialisation then starts reception without the database, rows
    // are held, and the database start-up and the configuration follow when the server answers.
    bool Bootstrap(bool awaitServer = false);
    // Reads SysInit.ini into the settings and publishes them: Bootstrap's first step.
    void LoadAndPublishSettings();
    // The rest of Bootstrap for a program with a window, after LoadAndPublishSettings: the
    // database work runs on a thread of the engine's own, each step of it reaches the observer as
    // it begins, and `done` runs on the owner thread with the outcome, unless the engine was shut
    // down first. Without awaiting the server.
    void BootstrapInBackground(std::function<void(StartUpOutcome)> done);
    // After a false Bootstrap: whether the server refused the account, which only a person can
    // mend.
    bool CredentialsRefused() const { return database_.CredentialsRefused(); }

    // The initialisation's work: the pool with its limits and the dispatcher's handlers (made
    // once, kept when a later step fails), then the configuration read from the database, then
    // the receivers started or stopped as InitStart says. Errors of loading the alarm methods
    // are raised.
    void Initialise();
    bool Initialised() const { return pool_ != nullptr; }
    // Whether the initialisation succeeded, so that the schedule check runs.
    bool ScheduleArmed() const { return scheduleArmed_; }
    // The operator's Start and Stop: a stopped reception stays stopped whatever the schedule
    // says, until it is armed again.
    void ArmSchedule(bool armed) { scheduleArmed_ = armed; }

    // Owner thread, after the rules or contacts were saved elsewhere: they are read and their
    // patterns compiled on a thread of the engine's own, then take over from the next message on,
    // in one step; until then reception keeps the rules in use, and the receivers keep running,
    // so nothing sent meanwhile is lost. Reloads asked for while one waits are done as one. A
    // failure is logged and the configuration in use stays. Repeat windows stay open for the
    // rules whose limit did not change; the others send their summaries then. `done` runs on the
    // owner thread once rules read after this call are in use (or reading them failed), unless
    // the engine was shut down first.
    void ReloadRulesAndContacts(std::function<void()> done = {});

    // The operator's reads and saves of the configuration, each run off the calling thread on
    // the engine's configuration worker; their outcomes come on the owner thread. A save is
    // reloaded the way ReloadRulesAndContacts reloads, and the observer hears of it.
    RuleConfiguration& Rules() { return rules_; }
    ContactConfiguration& Contacts() { return contacts_; }
    MethodConfiguration& Methods() { return methods_; }
    ScheduleConfiguration& Schedule() { return schedule_; }
    EscalationConfiguration& Escalations() { return escalations_; }
    MaintenanceConfiguration& Maintenance() { return maintenance_; }
    SelfAlarmConfiguration& SelfAlarmSettings() { return selfAlarms_; }
    RotationConfiguration& Rotations() { return rotations_; }

    // Owner thread, after database settings were published (the manager's login): connects with
    // them and makes the database ready as the start-up does, off the owner thread. `done` gets
    // kLoginNeeded when no connection could be made, on the owner thread, unless the engine was
    // shut down first.
    void ConnectDatabaseInBackground(std::function<void(StartUpOutcome)> done);
    // The system's database.
    const std::string& DatabaseName() const { return database_.DatabaseName(); }

    // New TLS connections take the certificate files as they are now; running ones keep theirs.
    // Why the files did not load, the ones in use staying; empty when they did.
    std::string ReloadCertificates() { return reception_.ReloadCertificates(); }

    // Incidents of the rules that open them. Any thread; the others announce themselves to those
    // who were paged and are false before the initialisation or for an incident not going (or,
    // acknowledging, acknowledged already).
    std::vector<Incident> OngoingIncidents() const { return incidents_.Ongoing(); }
    bool AcknowledgeIncident(std::int64_t id, const std::string& who, const std::string& how);
    bool ResolveIncident(std::int64_t id, const std::string& who, const std::string& how);
    // Told to nobody: a note is for those who read the incident's history.
    bool AddIncidentNote(std::int64_t id, const std::string& actor, const std::string& text);
    // The resolved incidents and the histories as stored, read on the configuration worker.
    IncidentRecords& Incidents() { return incidentRecords_; }

    // Whether the pipeline the receivers feed exists; until then StartReceivers refuses.
    bool CanReceive() const { return pipeline_ != nullptr; }
    void StartReceivers() override;
    void StopReceivers() override;
    // Which listeners run, and why enabled ones did not start.
    ReceptionState CurrentReception() const;
    bool UdpListenerActive() const override { return reception_.UdpListenerActive(); }
    SyslogReception& Reception() { return reception_; }
    // The status endpoint and systemd's notifications.
    EngineStatus& Status() { return status_; }

    // Work items of the pool inside their run (deliveries and row inserts).
    int ExecutingWorkItems() const;
    // Asks the pool to end what waits and what runs, without waiting for it: a window can show
    // that it is closing meanwhile.
    void CancelWorkItems();

    // Stops the receivers, cancels what still runs and waits for it, and frees the pool. Once;
    // the destructor does it too.
    void Shutdown();

    ConfigurationCache& Configuration() { return configuration_; }

    // Any thread: whether this program runs what must run once among those sharing a clustered
    // database (ClusterEnable): the escalations, silence checks, maintenance ends and
    // housekeeping. Always, without the cluster; with it, only while it holds the lease, which
    // it first tries for at the initialisation.
    bool Leading() const;

  private:
    // The tests reach the shared database and the configuration worker.
    friend struct EngineTestAccess;

    void OnDatagram(std::string_view datagram, const std::string& senderAddress, bool cut) override;
    void OnStreamMessage(std::string_view message, const std::string& peerAddress) override;
    void OnBurst(BurstEvent event) override;
    // The incident methods the acknowledgement links act by.
    IncidentActions LinkActions();

    enum class DatabaseStart { kReady, kCreated, kUnreachable, kRefused };
    // Connects the shared database and makes the database and its tables ready. Any thread, while
    // nothing else uses the shared database.
    DatabaseStart PrepareDatabase();
    // PrepareDatabase on a thread of its own; `then` runs on the owner thread with its outcome,
    // unless the engine was shut down first.
    void PrepareDatabaseInBackground(std::function<void(DatabaseStart)> then);
    // Any thread: `what` is read again into the configuration cache (nothing for the schedule,
    // which is read at each check); on the owner thread the rules' followers take it over, the
    // observer hears of it, then `done` runs, unless the engine was shut down first.
    void Reload(ConfigurationPart what, std::function<void()> done);
    // Bootstrap's decision on the owner thread; see Bootstrap.
    bool FinishBootstrap(DatabaseStart start, bool awaitServer);
    // Any thread: the observer hears of it on the owner thread.
    void TellStartUpStep(std::string step);
    // Any thread: `tell` runs with the observer on the owner thread, at once when called there;
    // dropped when there is no observer or the engine is gone first.
    void TellObserver(std::function<void(EngineObserver&)> tell);
    ConnectionParameters SystemDatabase() const;
    void ArmInitialisation(DatabaseStart start);
    // The pool, the dispatcher and the pipeline (once), and the hold of rows for outages.
    void PrepareReception();
    // The timers' work, on the owner thread: the database start-up while the server did not
    // answer, the initialisation ArmInitialisation arms, the schedule check, the housekeeping and
    // the repeat summaries with the due counts of failed rows.
    void RetryDatabaseStart();
    void RunArmedInitialisation();
    void CheckSchedule();
    void StartHouseKeeping();
    void WriteDueSummaries();
    // "Trevalon itself", in the program that receives.
    void CheckItself();
    void TellReception();
    // The rules with a silence limit, to the tracker, after each load of the rules.
    void KeepWatchedRules();
    // The answer to a text sent back, as an alarm of the "SMS" method to its sender.
    void SendSmsAnswer(const std::string& number, const std::string& text);

    OwnerLoop& owner_;
    EngineTimings timings_;
    PipelineVariant variant_;
    EngineObserver* observer_ = nullptr;
    PublishedSettings settings_;
    ConfigurationCache configuration_;
    SnmpTrapAgent trapAgent_;
    DeliveryFactories deliveries_;
    RowConnectionCaches rowConnections_;
    SyslogTextFile textFile_;
    SharedDatabase database_;
    // Before the pipeline, which acts on it.
    IncidentDesk incidents_{[this] { return SystemDatabase(); }};
    std::unique_ptr<WorkItemPool> pool_;
    std::unique_ptr<AlarmDispatcher> dispatcher_;
    std::unique_ptr<MessagePipeline> pipeline_;
    // Incidents acknowledged and resolved by texts sent back; stopped before the pipeline goes.
    SmsReplies smsReplies_;
    SyslogReception reception_;
    // Before the status endpoint, which answers them.
    IncidentLinks links_{owner_, LinkActions(), settings_};
    // Stopped first at Shutdown: its pages read the pool and the pipeline's tracker.
    EngineStatus status_;
    // Looks for silent sources once the pipeline exists; stopped before it goes.
    std::unique_ptr<SilenceChecker> silenceChecker_;
    HouseKeeper houseKeeper_;
    SelfCheck selfCheck_{{rowConnections_.Hold(), configuration_,
                          [this](const Alarm& alarm) {
                              if (pipeline_) {
                                  pipeline_->RaiseOwnAlarm(alarm);
                              }
                          },
                          [this] { return lease_ && lease_->QuorumLost(); }}};
    // With ClusterEnable, from the initialisation on.
    std::unique_ptr<ClusterLease> lease_;
    std::unique_ptr<AlarmClaims> claims_;
    // The reloads of what was saved, off the owner thread.
    ConfigurationReload reload_;
    // The operator's reads and saves, off the owner thread, and their narrow faces.
    ConfigurationWorker configurationWorker_;
    RuleConfiguration rules_{configurationWorker_};
    ContactConfiguration contacts_{configurationWorker_};
    MethodConfiguration methods_{configurationWorker_};
    ScheduleConfiguration schedule_{configurationWorker_};
    EscalationConfiguration escalations_{configurationWorker_};
    MaintenanceConfiguration maintenance_{configurationWorker_};
    SelfAlarmConfiguration selfAlarms_{configurationWorker_};
    RotationConfiguration rotations_{configurationWorker_};
    IncidentRecords incidentRecords_{configurationWorker_};
    // The start-up's database work in BootstrapInBackground and ConnectDatabaseInBackground.
    std::thread startUp_;
    TimerId initialisationTimer_ = 0;
    TimerId scheduleTimer_ = 0;
    TimerId houseKeepingTimer_ = 0;
    TimerId summariesTimer_ = 0;
    TimerId selfCheckTimer_ = 0;
    TimerId databaseRetryTimer_ = 0;
    bool scheduleArmed_ = false;
    bool databaseAwaited_ = false;
    bool shutDown_ = false;
    // Tasks posted to the owner loop run only while the engine exists.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace trevalon
