// Rows per second stored into the local MariaDB server through the work-item pool with the
// service's NoConcurrentAlarm of 500, for a burst of 100,000 row jobs queued at once, three ways:
// a connection of its own per row, the shared connections, and the shared connections with
// combined inserts. The queue-length limit is off so that the whole burst is admitted. Each way
// runs with the pool's default worker threads and with 64 runners, since a job that waits on the
// server holds its runner until the pool sees it as blocked; combined inserts also run with fewer
// shared connections than the default 8. Counters:
// rows_per_second (stored rows over the time from the first queueing to the last completion),
// stored, failed (jobs that did not store their row) and connections (the cache's, at the end).
// Combined inserts also run into the table as earlier versions made it (layout 1: unpartitioned,
// each column's own index beside the history's, seven in all) for comparison with the table as
// it is made now (layout 0: daily partitions, four indexes). The rows are dated on a past day,
// so that every batch also takes its day off the counted days, as rows a spool replays late do;
// with "today" 1 they are dated now, as received rows are, and cost no more than before.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "bench/row_pool_owner.h"
#include "engine/configuration/configuration_schema.h"
#include "engine/pool/work_item_pool.h"
#include "engine/rows/row_connection_caches.h"
#include "engine/rows/syslog_escaping.h"
#include "engine/rows/syslog_row_job.h"
#include "engine/storage/syslog_partitions.h"
#include "foundation/engine_settings.h"
#include "foundation/event_loop.h"

namespace trevalon {
namespace {

constexpr int kBurst = 100000;

// The settings' defaults: the local server's administrator over its socket.
const EngineSettings::DatabaseSection kDatabase;

// The connections the row jobs share, as an engine holds them.
RowConnectionCaches& Caches() {
    static RowConnectionCaches caches;
    return caches;
}

ConnectionParameters Server(std::string database) {
    const EngineSettings::DatabaseSection& settings = kDatabase;
    return {settings.Host, settings.Port, settings.DBUsername, settings.DBPassword,
            std::move(database)};
}

// A database of the benchmark's own with the system's tables, dropped at the end.
class BenchDatabase {
  public:
    explicit BenchDatabase(bool earlierLayout)
        : name_("trevalon_bench_rows_" + std::to_string(getpid())) {
        std::string error;
        if (!LoadDatabaseLibrary(TREVALON_SYSTEM_MARIADB_LIBRARY, &error)) {
            throw DatabaseError("cannot load the client library: " + error);
        }
        admin_.Connect(Server(""));
        admin_.Execute("DROP DATABASE IF EXISTS " + name_);
        admin_.Execute(CreateDatabaseStatement(name_));
        admin_.Connect(Server(name_));
        for (const TableSchema& table : SchemaTables(name_)) {
            for (const std::string& statement : table.statements) {
                admin_.Execute(statement);
            }
        }
        if (earlierLayout) {
            admin_.Execute(
                "ALTER TABLE syslog DROP INDEX idx_syslog_ip, DROP INDEX idx_syslog_facility, DROP "
                "INDEX idx_syslog_severity, ADD INDEX idx_syslog_ip (ip(100)), ADD INDEX "
                "idx_syslog_facility (facility), ADD INDEX idx_syslog_severity (severity), ADD "
                "INDEX idx_syslog_ip_datetime (ip, syslog_datetime), ADD INDEX "
                "idx_syslog_facility_datetime (facility, syslog_datetime), ADD INDEX "
                "idx_syslog_severity_datetime (severity, syslog_datetime)");
        } else {
            KeepSyslogPartitions(admin_, {2024, 3, 1}, {2024, 2, 23});
        }
    }
    ~BenchDatabase() {
        try {
            admin_.Execute("DROP DATABASE IF EXISTS " + name_);
        } catch (const DatabaseError&) {
            // A leftover is dropped by the next run.
        }
    }

    const std::string& Name() const { return name_; }
    void Empty() { admin_.Execute("TRUNCATE TABLE syslog"); }
    std::int64_t Stored() {
        return admin_.Query("SELECT count(*) AS n FROM syslog").Integer(0, "n");
    }

  private:
    std::string name_;
    DatabaseConnection admin_;
};

std::unique_ptr<SyslogRowJob> RowJob(const std::string& database, int row, RowConnectionMode mode,
                                     const std::string& time) {
    const SyslogRecord record = FirewallRecord(row, time);
    const EngineSettings::DatabaseSection& settings = kDatabase;
    return MakeSyslogRowJob(ConnectionParameters{settings.Host, settings.Port, settings.DBUsername,
                                                 settings.DBPassword, database},
                            TREVALON_SYSTEM_MARIADB_LIBRARY, Caches(), record,
                            ContentEscaping::kService, mode);
}

// Args: the RowConnectionMode, the pool's runner threads (0: its default, one per core), the
// shared connections, the table's layout and whether the rows are dated today.
void BM_RowBurst(benchmark::State& state) {
    const auto mode = static_cast<RowConnectionMode>(state.range(0));
    const auto runners = static_cast<std::size_t>(state.range(1));
    Caches().SetConnections(static_cast<int>(state.range(2)));
    BenchDatabase database(state.range(3) != 0);
    const std::string time =
        state.range(4) != 0 ? FormatDateTime(LocalNow()) : std::string("2024-03-01 12:00:05");
    std::int64_t stored = 0;
    std::int64_t failed = 0;
    double seconds = 0;
    std::size_t connections = 0;
    for (auto _ : state) {
        database.Empty();
        Caches().CloseAll();
        {
            RowPoolOwner owner(runners);
            const auto start = std::chrono::steady_clock::now();
            for (int row = 0; row < kBurst; ++row) {
                owner.Pool().QueueWorkItem(RowJob(database.Name(), row, mode, time));
            }
            failed = owner.WaitFor(kBurst);
            seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            state.SetIterationTime(seconds);
        }
        connections = Caches().For(Server(database.Name()))->ConnectionCount();
        stored = database.Stored();
    }
    Caches().CloseAll();
    state.counters["rows_per_second"] = static_cast<double>(stored) / seconds;
    state.counters["stored"] = static_cast<double>(stored);
    state.counters["failed"] = static_cast<double>(failed);
    state.counters["connections"] = static_cast<double>(connections);
}

BENCHMARK(BM_RowBurst)
    ->ArgNames({"mode", "runners", "connections", "layout", "today"})
    ->ArgsProduct({{static_cast<int>(RowConnectionMode::kOwnConnection),
                    static_cast<int>(RowConnectionMode::kSharedConnections),
                    static_cast<int>(RowConnectionMode::kCombinedInserts)},
                   {0, 64},
                   {8},
                   {0},
                   {0, 1}})
    ->ArgsProduct(
        {{static_cast<int>(RowConnectionMode::kCombinedInserts)}, {64}, {1, 2, 4}, {0, 1}, {0}})
    ->Args({static_cast<int>(RowConnectionMode::kCombinedInserts), 64, 8, 1, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace trevalon
