// Rows per second each node stores when two programs receive the same burst at once, each with
// its own pool and shared connections (combined inserts) and its rows marked with its node name:
// on a three-node Galera cluster on loopback, each program on a node of its own, and for
// comparison on one plain MariaDB server of the same build and settings, both programs on it.
// One program alone on each gives the figure without a peer. Counters: rows_per_second_per_node
// (each node's stored rows over the time from its first queueing to its last completion,
// averaged over the nodes), stored (rows in table syslog at the end) and failed (jobs that did
// not store their row). Both servers run on this machine beside each other's programs: the
// figures compare the two, they are no capacity of either.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/row_pool_owner.h"
#include "engine/configuration/configuration_schema.h"
#include "engine/pool/work_item_pool.h"
#include "engine/rows/row_connection_caches.h"
#include "engine/rows/syslog_row_job.h"
#include "engine/storage/syslog_partitions.h"
#include "foundation/event_loop.h"
#include "tests/support/private_database_server.h"
#include "tests/support/private_galera_cluster.h"

namespace trevalon {
namespace {

constexpr int kBurst = 50000;
constexpr const char* kDatabase = "trevalon_bench_cluster_rows";

// Started once for all runs: the cluster takes a while to form.
testing::PrivateGaleraCluster& Cluster() {
    static testing::PrivateGaleraCluster cluster;
    return cluster;
}

testing::PrivateDatabaseServer& PlainServer() {
    static testing::PrivateDatabaseServer server;
    return server;
}

ConnectionParameters Server(bool cluster, int node, const std::string& database) {
    return cluster ? Cluster().Parameters(node, database) : PlainServer().Parameters(database);
}

// The system's tables with the node column, in daily partitions, on an empty database.
void PrepareDatabase(bool cluster) {
    std::string error;
    if (!LoadDatabaseLibrary(TREVALON_SYSTEM_MARIADB_LIBRARY, &error)) {
        throw DatabaseError("cannot load the client library: " + error);
    }
    DatabaseConnection admin;
    admin.Connect(Server(cluster, 0, ""));
    admin.Execute(std::string("DROP DATABASE IF EXISTS ") + kDatabase);
    admin.Execute(CreateDatabaseStatement(kDatabase));
    admin.Connect(Server(cluster, 0, kDatabase));
    for (const TableSchema& table : SchemaTables(kDatabase)) {
        for (const std::string& statement : table.statements) {
            admin.Execute(statement);
        }
    }
    admin.Execute(AddSyslogNodeStatement(kDatabase));
    KeepSyslogPartitions(admin, {2026, 12, 14}, {2026, 12, 7});
}

std::int64_t StoredRows(bool cluster) {
    DatabaseConnection probe;
    probe.Connect(Server(cluster, 0, kDatabase));
    if (cluster) {
        // Its read waits until its node has applied what the others wrote.
        probe.Execute("SET SESSION wsrep_sync_wait = 1");
    }
    return probe.Query("SELECT COUNT(*) AS n FROM syslog").Integer(0, "n");
}

// One program's rows: its pool on a loop thread of its own, its shared connections marked with
// its node name. Times its burst from the first queueing to the last completion.
class NodeRows {
  public:
    NodeRows(bool cluster, int node) : server_(Server(cluster, node, kDatabase)), pool_(0) {
        caches_.SetDatabaseName(kDatabase);
        caches_.SetNodeName("node-" + std::to_string(node + 1));
    }

    // Queues the burst; the same messages on every node, received at the same second.
    void Queue() {
        started_ = std::chrono::steady_clock::now();
        for (int row = 0; row < kBurst; ++row) {
            pool_.Pool().QueueWorkItem(
                MakeSyslogRowJob(server_, TREVALON_SYSTEM_MARIADB_LIBRARY, caches_,
                                 FirewallRecord(row, "2026-12-14 08:00:00")));
        }
    }

    // Waits for the burst: its seconds, and how many of its rows failed.
    std::pair<double, std::int64_t> Wait() {
        const std::int64_t failed = pool_.WaitFor(kBurst);
        return {std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count(),
                failed};
    }

  private:
    ConnectionParameters server_;
    RowConnectionCaches caches_;
    std::chrono::steady_clock::time_point started_{};
    // Last: its loop ends before the caches its jobs use go.
    RowPoolOwner pool_;
};

// Args: on the cluster (1) or the plain server (0), and how many programs receive.
void BM_NodeRows(benchmark::State& state) {
    const bool cluster = state.range(0) != 0;
    const int nodes = static_cast<int>(state.range(1));
    double perNode = 0;
    std::int64_t stored = 0;
    std::int64_t failed = 0;
    for (auto _ : state) {
        PrepareDatabase(cluster);
        std::vector<std::unique_ptr<NodeRows>> programs;
        for (int node = 0; node < nodes; ++node) {
            programs.push_back(std::make_unique<NodeRows>(cluster, node));
        }
        {
            std::vector<std::jthread> queueing;
            for (auto& program : programs) {
                queueing.emplace_back([&program] { program->Queue(); });
            }
        }
        double slowest = 0;
        perNode = 0;
        failed = 0;
        for (auto& program : programs) {
            const auto [seconds, lost] = program->Wait();
            slowest = std::max(slowest, seconds);
            perNode += kBurst / seconds / nodes;
            failed += lost;
        }
        state.SetIterationTime(slowest);
        programs.clear();
        stored = StoredRows(cluster);
    }
    state.counters["rows_per_second_per_node"] = perNode;
    state.counters["stored"] = static_cast<double>(stored);
    state.counters["failed"] = static_cast<double>(failed);
}

BENCHMARK(BM_NodeRows)
    ->ArgNames({"cluster", "nodes"})
    ->ArgsProduct({{0, 1}, {1, 2}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace trevalon
