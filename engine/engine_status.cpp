/*
 * Reports the engine's state in three ways: an HTTP endpoint serving /metrics, /health and /ready;
 * a readiness notice to the service manager; and a status line handed to the watchdog. The row
 * hold is given at construction. The pool, silence tracker, incident desk and cluster lease arrive
 * later through atomic pointers, so every report treats a part that is not yet set as zero or
 * absent. A mutex orders starting and stopping the endpoint against Stop, and once Stop has run,
 * settings no longer start the endpoint.
 */
#include "engine/engine_status.h"

#include <charconv>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "engine/cluster/cluster_lease.h"
#include "engine/incidents/incident_desk.h"
#include "engine/pool/work_item_pool.h"
#include "engine/reception/syslog_reception.h"
#include "engine/rows/row_outage_hold.h"
#include "engine/status/metrics_text.h"
#include "engine/status/process_figures.h"
#include "engine/watch/silence_tracker.h"
#include "foundation/delivery_tally.h"
#include "foundation/diagnostic_log.h"
#include "foundation/engine_counters.h"
#include "platform/service_notify.h"

namespace trevalon {
namespace {

// Indexed by transport number, so the order must match the counters' indexes. Listener errors
// start at index 1 to skip udp.
constexpr const char* kTransportNames[kTransportCount] = {"udp", "tcp", "tls"};
// Above this share of its limit the spool no longer counts as holding rows within limits.
constexpr std::uint64_t kSpoolReadyPercent = 95;

// Reads the whole file, byte for byte, into a string. A file that cannot be opened raises
// std::runtime_error naming the path.
std::string WholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The endpoint's settings, with the TLS files read; raises std::runtime_error or
// std::invalid_argument.
StatusHttpSettings EndpointSettings(const EngineSettings::SystemSection& system) {
    StatusHttpSettings endpoint;
    endpoint.address = system.StatusHTTPAddress;
    endpoint.port = PortSetting(system.StatusHTTPPort);
    endpoint.token = system.StatusHTTPToken;
    endpoint.maxConnections = static_cast<unsigned>(system.StatusHTTPMaxConnections);
    endpoint.timeoutSeconds = static_cast<unsigned>(system.StatusHTTPTimeout);
    // Incident links are offered only when a public URL is configured.
    endpoint.incidentLinks = !system.StatusHTTPPublicURL.empty();
    // With TLS on, the certificate and the key each fall back separately to the syslog TLS file
    // when their own path is empty. A read failure propagates to the caller.
    if (system.StatusHTTPTLS) {
        endpoint.certificatePem =
            WholeFile(system.StatusHTTPCertFile.empty() ? system.SysLogTLSCertFile
                                                        : system.StatusHTTPCertFile);
        endpoint.keyPem = WholeFile(system.StatusHTTPKeyFile.empty() ? system.SysLogTLSKeyFile
                                                                     : system.StatusHTTPKeyFile);
    }
    return endpoint;
}

std::string EndpointPlace(const StatusHttpSettings& endpoint, std::uint16_t port) {
    const bool ipv6 = endpoint.address.find(':') != std::string::npos;
    return std::string(endpoint.certificatePem.empty() ? "http://" : "https://") +
           (ipv6 ? "[" + endpoint.address + "]" : endpoint.address) + ":" + std::to_string(port);
}

// The alarm deliveries by method and outcome, and how long each method's took.
void WriteDeliveries(MetricsText& text) {
    // One snapshot serves both families, so the counts and the timings come from the same moment.
    const auto methods = Deliveries().Snapshot();
    text.Family("trevalon_alarm_deliveries_total", "counter",
                "Alarm deliveries that ended, by method and outcome.");
    for (const auto& [method, tally] : methods) {
        text.Sample("trevalon_alarm_deliveries_total", tally.sent,
                    {{"method", method}, {"outcome", "sent"}});
        text.Sample("trevalon_alarm_deliveries_total", tally.failed,
                    {{"method", method}, {"outcome", "failed"}});
    }
    text.Family("trevalon_alarm_delivery_seconds", "histogram",
                "Seconds from queueing an alarm delivery to its end, by method.");
    for (const auto& [method, tally] : methods) {
        for (std::size_t bucket = 0; bucket < DeliveryTally::kBounds.size(); ++bucket) {
            char bound[32];
            // Writes each bucket bound in its shortest form, with no terminator; the length comes
            // from the returned pointer.
            char* end =
                std::to_chars(bound, bound + sizeof bound, DeliveryTally::kBounds[bucket]).ptr;
            text.Sample("trevalon_alarm_delivery_seconds_bucket", tally.buckets[bucket],
                        {{"method", method},
                         {"le", std::string(bound, static_cast<std::size_t>(end - bound))}});
        }
        // The +Inf bucket is the total count, so every delivery falls within it.
        text.Sample("trevalon_alarm_delivery_seconds_bucket", tally.count,
                    {{"method", method}, {"le", "+Inf"}});
        text.Sample("trevalon_alarm_delivery_seconds_sum", tally.seconds, {{"method", method}});
        text.Sample("trevalon_alarm_delivery_seconds_count", tally.count, {{"method", method}});
    }
}

StatusReply Json(unsigned status, const std::string& body) {
    return StatusReply{status, "application/json", body + "\n"};
}

}  // namespace

// Both the watchdog and the server call back into this object, so it must stay at one address. The
// destructor's Stop halts both before the members are destroyed.
EngineStatus::EngineStatus(OwnerLoop& owner, const RowOutageHold& hold,
                           StatusHttpServer::Links links)
    : hold_(hold),
      watchdog_(owner, [this] { return StatusLine(); }),
      server_([this](std::string_view path) { return Page(path); }, std::move(links)) {}

EngineStatus::~EngineStatus() {
    Stop();
}

void EngineStatus::ApplySettings(const EngineSettings& settings) {
    std::lock_guard lock(mutex_);
    if (stopped_) {
        return;
    }
    // Disabling stops a running endpoint. When none is running, nothing happens and nothing is
    // logged.
    if (!settings.System.StatusHTTPEnable) {
        if (applied_) {
            server_.Stop();
            applied_.reset();
            WriteDiagnostic("Status endpoint stopped.", kLevelInfo);
        }
        return;
    }
    StatusHttpSettings endpoint;
    try {
        // Bad settings, such as an unreadable TLS file or an invalid port, leave any endpoint
        // already running as it was.
        endpoint = EndpointSettings(settings.System);
    } catch (const std::exception& error) {
        WriteDiagnostic(std::string("Status endpoint does not start: ") + error.what(),
                        kLevelError);
        return;
    }
    // Unchanged settings keep the running server rather than restarting it.
    if (applied_ && *applied_ == endpoint) {
        return;
    }
    // Cleared before starting, so a failed start leaves no settings recorded and the next call
    // with the same settings tries again.
    applied_.reset();
    try {
        server_.Start(endpoint);
    } catch (const std::exception& error) {
        WriteDiagnostic("Status endpoint does not start on " +
                            EndpointPlace(endpoint, endpoint.port) + ": " + error.what(),
                        kLevelError);
        return;
    }
    applied_ = endpoint;
    // Reports the port the server itself gives, whereas the failure message above can only name
    // the configured port.
    WriteDiagnostic("Status endpoint listens on " + EndpointPlace(endpoint, server_.Port()) + ".",
                    kLevelInfo);
}

void EngineStatus::SetParts(const WorkItemPool& pool, const SilenceTracker& silence,
                            const IncidentDesk& incidents) {
    // Until these are set, and again after Stop, the metrics show zeros for the pool, the watched
    // sources and the incidents.
    pool_.store(&pool);
    silence_.store(&silence);
    incidents_.store(&incidents);
}

void EngineStatus::SetCluster(const ClusterLease& lease) {
    lease_.store(&lease);
}

void EngineStatus::ReceptionSwitched(bool started, bool listenersBound) {
    listenersBound_.store(listenersBound);
    // Readiness is announced and the watchdog started only once, on the first switch with
    // reception started, and never after Stop. Later switches only update the bound flag.
    if (started && !toldReady_ && !stopped_) {
        toldReady_ = true;
        platform::NotifyServiceManager("READY=1\nSTATUS=" + StatusLine());
        watchdog_.Start();
    }
}

void EngineStatus::Stop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so a concurrent ApplySettings either finishes first, and its server
        // is stopped here, or sees stopped_ and returns.
        stopped_ = true;
        server_.Stop();
        applied_.reset();
    }
    // The watchdog is stopped outside the lock. The part pointers are cleared last, so any later
    // page reports no parts.
    watchdog_.Stop();
    pool_.store(nullptr);
    silence_.store(nullptr);
    incidents_.store(nullptr);
    lease_.store(nullptr);
}

std::uint16_t EngineStatus::EndpointPort() const {
    return server_.Port();
}

std::optional<ClusterStanding> EngineStatus::Cluster() const {
    // There is no standing before SetCluster or after Stop.
    const ClusterLease* lease = lease_.load();
    if (lease == nullptr) {
        return std::nullopt;
    }
    return lease->Standing();
}

std::string EngineStatus::DatabaseState() const {
    // Three states, checked in order: up while nothing is held, then spool full, otherwise
    // holding.
    const RowOutageHold::Figures figures = hold_.CurrentFigures();
    if (!figures.holding) {
        return "up";
    }
    // The spool counts as full from 95 percent of its limit. With a limit of 1000 bytes, 950 gives
    // spool full and 949 gives holding; a limit of 0 never counts as full.
    if (figures.spoolLimitBytes > 0 &&
        figures.spoolBytes * 100 >= figures.spoolLimitBytes * kSpoolReadyPercent) {
        return "spool full";
    }
    return "holding";
}

StatusReply EngineStatus::Page(std::string_view path) {
    if (path == "/metrics") {
        return StatusReply{200, std::string(kMetricsContentType), Metrics()};
    }
    if (path == "/health") {
        return Json(200, R"({"status":"alive"})");
    }
    if (path == "/ready") {
        const bool bound = listenersBound_.load();
        const std::string database = DatabaseState();
        // Holding rows in memory, or in a spool still under its limit, keeps the engine ready;
        // only unbound listeners or a full spool give 503.
        const bool ready = bound && database != "spool full";
        return Json(ready ? 200 : 503, std::string(R"({"status":")") +
                                           (ready ? "ready" : "not ready") + R"(","listeners":")" +
                                           (bound ? "bound" : "not bound") + R"(","database":")" +
                                           database + "\"}");
    }
    // Paths are matched exactly, so any other path, "/metrics/" included, gets a
    // default-constructed reply.
    return {};
}

std::string EngineStatus::Metrics() const {
    EngineCounters& counters = Counters();
    MetricsText text;
    text.Family("trevalon_messages_received_total", "counter",
                "Syslog messages received, by transport.");
    for (int transport = 0; transport < kTransportCount; ++transport) {
        text.Sample("trevalon_messages_received_total", counters.received[transport].Get(),
                    {{"transport", kTransportNames[transport]}});
    }
    // A UDP listener accepts no connections, so it has no listener errors.
    for (const auto& [name, help, totals, first] :
         {std::tuple{"trevalon_read_failures_total",
                     "Receive calls and stream connections that failed while they were read, by "
                     "transport.",
                     counters.readFailures, 0},
          std::tuple{"trevalon_listener_errors_total",
                     "Connections a listener could not accept, by transport.",
                     counters.listenerErrors, 1}}) {
        // The fourth element is the first transport index sampled: 0 for read failures and 1 for
        // listener errors.
        text.Family(name, "counter", help);
        for (int transport = first; transport < kTransportCount; ++transport) {
            text.Sample(name, totals[transport].Get(), {{"transport", kTransportNames[transport]}});
        }
    }
    // Helpers for the families that have a single unlabelled sample. gauge accepts any value type,
    // such as the double seconds used below.
    const auto counter = [&text](std::string_view name, std::string_view help,
                                 std::uint64_t value) {
        text.Family(name, "counter", help);
        text.Sample(name, value);
    };
    const auto gauge = [&text](std::string_view name, std::string_view help, auto value) {
        text.Family(name, "gauge", help);
        text.Sample(name, value);
    };
    counter("trevalon_udp_kernel_drops_total",
            "Datagrams the kernel dropped for the UDP socket because its buffer was full.",
            counters.udpKernelDrops.Get());
    text.Family("trevalon_tls_handshakes_total", "counter", "TLS handshakes, by outcome.");
    text.Sample("trevalon_tls_handshakes_total", counters.tlsHandshakesSucceeded.Get(),
                {{"outcome", "succeeded"}});
    text.Sample("trevalon_tls_handshakes_total", counters.tlsHandshakesFailed.Get(),
                {{"outcome", "failed"}});
    counter("trevalon_rows_held_total", "Rows held in memory while the database did not answer.",
            counters.rowsHeld.Get());
    counter("trevalon_rows_spooled_total",
            "Rows held in the spool while the database did not answer.",
            counters.rowsSpooled.Get());
    counter("trevalon_rows_lost_total", "Rows lost because the spool was full.",
            counters.rowsLost.Get());
    const RowOutageHold::Figures hold = hold_.CurrentFigures();
    gauge("trevalon_database_up", "1 while rows reach the database, 0 while they are held.",
          std::uint64_t{hold.holding ? 0u : 1u});
    // Durations are written as fractional seconds, so 1500 ms gives 1.5.
    gauge("trevalon_database_outage_seconds", "Seconds since the database stopped answering.",
          std::chrono::duration<double>(hold.outage).count());
    gauge("trevalon_held_rows", "Rows held and not yet stored.", hold.rows);
    gauge("trevalon_table_lag_seconds",
          "Seconds since the oldest row still held came; 0 while none is held.",
          std::chrono::duration<double>(hold.oldestRow).count());
    gauge("trevalon_spool_bytes", "Bytes of the rows waiting in the spool.", hold.spoolBytes);
    gauge("trevalon_spool_limit_bytes", "Bytes the spool may grow to.", hold.spoolLimitBytes);
    const WorkItemPool* pool = pool_.load();
    gauge("trevalon_pool_queue_length", "Work items waiting for a thread of the pool.",
          static_cast<std::uint64_t>(pool != nullptr ? pool->QueuedCount() : 0));
    gauge("trevalon_pool_executing", "Work items the pool runs now.",
          static_cast<std::uint64_t>(pool != nullptr ? pool->ExecutingCount() : 0));
    counter("trevalon_pool_refusals_total",
            "Work items the pool turned away because its queue was too long.",
            counters.poolRefusals.Get());
    const SilenceTracker* silence = silence_.load();
    gauge("trevalon_watched_sources", "Sources watched for silence.",
          static_cast<std::uint64_t>(silence != nullptr ? silence->Tracked() : 0));
    const IncidentDesk* incidents = incidents_.load();
    const IncidentDesk::Figures desk =
        incidents != nullptr ? incidents->CurrentFigures() : IncidentDesk::Figures{};
    gauge("trevalon_incidents_ongoing", "Incidents open or acknowledged.", desk.ongoing);
    gauge("trevalon_incident_changes_waiting",
          "Changes of incidents kept until the database takes them.", desk.waiting);
    gauge("trevalon_listeners_bound", "1 while every listener that should run is bound.",
          std::uint64_t{listenersBound_.load() ? 1u : 0u});
    // The cluster families appear only once a lease is set. This node counts as leader when the
    // lease's leader name equals its own.
    if (const std::optional<ClusterStanding> cluster = Cluster()) {
        gauge("trevalon_cluster_leader",
              "1 while this node holds the cluster's lease and runs what must run once.",
              std::uint64_t{cluster->leader == cluster->node ? 1u : 0u});
        text.Family("trevalon_cluster_info", "gauge",
                    "This node's name and the leader's, empty while none is known.");
        // The info gauge is always 1; the node and leader names travel in its labels.
        text.Sample("trevalon_cluster_info", std::uint64_t{1},
                    {{"node", cluster->node}, {"leader", cluster->leader}});
    }
    WriteDeliveries(text);
    const ProcessFigures process = ReadProcessFigures();
    gauge("process_resident_memory_bytes", "Resident memory size in bytes.", process.residentBytes);
    gauge("process_open_fds", "Number of open file descriptors.", process.openFiles);
    return text.Text();
}

std::string EngineStatus::StatusLine() const {
    EngineCounters& counters = Counters();
    const std::optional<ClusterStanding> cluster = Cluster();
    // Gives, for example, "Receiving; 120 UDP, 4 TCP, 0 TLS messages; database holding." When a
    // lease is set, "; cluster " and the standing text come before the final period.
    return std::string(listenersBound_.load() ? "Receiving" : "Not receiving") + "; " +
           std::to_string(counters.Received(Transport::kUdp).Get()) + " UDP, " +
           std::to_string(counters.Received(Transport::kTcp).Get()) + " TCP, " +
           std::to_string(counters.Received(Transport::kTls).Get()) + " TLS messages; database " +
           DatabaseState() + (cluster ? "; cluster " + StandingText(*cluster) : std::string()) +
           ".";
}

}  // namespace trevalon
