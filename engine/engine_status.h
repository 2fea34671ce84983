#pragma once

// The engine's face to monitoring: the status endpoint's pages (/metrics, /health, /ready), and
// systemd's readiness, status line and watchdog.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/cluster/cluster_standing.h"
#include "engine/status/service_watchdog.h"
#include "engine/status/status_http_server.h"
#include "foundation/engine_settings.h"
#include "foundation/owner_loop.h"

namespace trevalon {

class ClusterLease;
class IncidentDesk;
class RowOutageHold;
class SilenceTracker;
class WorkItemPool;

class EngineStatus {
  public:
    // `links` answers the incidents' acknowledgement links while a public URL is set.
    EngineStatus(OwnerLoop& owner, const RowOutageHold& hold, StatusHttpServer::Links links);
    ~EngineStatus();
    EngineStatus(const EngineStatus&) = delete;
    EngineStatus& operator=(const EngineStatus&) = delete;

    // Any thread: starts, restarts or stops the endpoint as `settings` say; a failure is logged.
    void ApplySettings(const EngineSettings& settings);
    // Owner thread, once they exist; they must stay until Stop.
    void SetParts(const WorkItemPool& pool, const SilenceTracker& silence,
                  const IncidentDesk& incidents);
    // Owner thread, when the program joins a cluster; the lease must stay until Stop.
    void SetCluster(const ClusterLease& lease);
    // Owner thread, after the receivers were started or stopped: whether reception is through
    // its start (running as "Trevalon starts." says, or stopped on purpose) and whether every
    // listener that should run is bound. The first time it is through, systemd hears that the
    // service is ready and the watchdog's pings begin.
    void ReceptionSwitched(bool started, bool listenersBound);
    // Stops the endpoint and the watchdog, joining their threads, for good: settings published
    // afterwards start nothing.
    void Stop();

    // The endpoint's port while it runs, else 0.
    std::uint16_t EndpointPort() const;
    // Any thread: this node and the leader; none while the program is not in a cluster.
    std::optional<ClusterStanding> Cluster() const;

    // On the endpoint's thread.
    StatusReply Page(std::string_view path);
    std::string Metrics() const;
    // The one-line summary systemd shows.
    std::string StatusLine() const;

  private:
    // "up", "holding" or "spool full": whether rows reach the database, or wait within limits.
    std::string DatabaseState() const;

    const RowOutageHold& hold_;
    ServiceWatchdog watchdog_;
    std::atomic<const WorkItemPool*> pool_{nullptr};
    std::atomic<const SilenceTracker*> silence_{nullptr};
    std::atomic<const IncidentDesk*> incidents_{nullptr};
    std::atomic<const ClusterLease*> lease_{nullptr};
    std::atomic<bool> listenersBound_{false};
    bool toldReady_ = false;
    std::mutex mutex_;
    // Set under the lock on the owner thread; read there, or under the lock.
    bool stopped_ = false;
    // The endpoint settings in use; none while it is off.
    std::optional<StatusHttpSettings> applied_;
    StatusHttpServer server_;
};

}  // namespace trevalon
