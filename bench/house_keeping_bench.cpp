// Housekeeping that expires one day of stored messages while rows keep arriving: by default
// 3,500,000 rows on the day that expires and a writer that stores 500-row combined inserts, one
// transaction each as the row writer does, at up to 20,000 rows a second. Reports how long the
// expiry took and the longest gap between two of the writer's stored statements while it ran.
// The table is in daily partitions as housekeeping keeps it, or, with "earlier", unpartitioned
// with the seven indexes of earlier versions, where the expiry is the deletion alone. With the
// partitions, the count housekeeping makes of that day for the history charts once it has ended
// is measured the same way first.
//
//   house_keeping_bench [rows [earlier]]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "engine/configuration/configuration_schema.h"
#include "engine/database/database_client.h"
#include "engine/storage/house_keeping.h"
#include "engine/storage/syslog_day_counts.h"
#include "engine/storage/syslog_partitions.h"
#include "foundation/engine_settings.h"

namespace trevalon {
namespace {

using Clock = std::chrono::steady_clock;

constexpr LocalTime kToday{2026, 12, 13};
constexpr LocalTime kCutOff{2026, 12, 6};
constexpr int kBatchRows = 500;
constexpr auto kBatchPace = std::chrono::milliseconds(25);

ConnectionParameters Server(std::string database) {
    const EngineSettings::DatabaseSection settings;
    return {settings.Host, settings.Port, settings.DBUsername, settings.DBPassword,
            std::move(database)};
}

double SecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

std::string BatchStatement(long first) {
    std::string statement = "insert into syslog (syslog_datetime,ip,facility,severity,msg) values ";
    for (long row = first; row < first + kBatchRows; ++row) {
        statement += (row == first ? "" : ",");
        statement += "(\"2026-12-13 10:00:00\",\"192.0.2." + std::to_string(row % 250) +
                     "\",\"Local Use Seven\",\"Warning\",\"%ASA-6-302013: Built outbound TCP "
                     "connection " +
                     std::to_string(row) + " for outside:198.51.100.7/443\")";
    }
    return statement;
}

// Stores batches on a connection of its own until stopped, and notes when each was stored.
class Writer {
  public:
    explicit Writer(const std::string& database)
        : thread_([this, database](std::stop_token stop) {
              DatabaseConnection connection;
              connection.Connect(Server(database));
              auto next = Clock::now();
              for (long first = 0; !stop.stop_requested(); first += kBatchRows) {
                  connection.Execute("BEGIN");
                  connection.Execute(BatchStatement(first));
                  connection.Execute("COMMIT");
                  {
                      std::lock_guard lock(mutex_);
                      stored_.push_back(Clock::now());
                  }
                  next += kBatchPace;
                  std::this_thread::sleep_until(next);
              }
          }) {}

    void Stop() {
        thread_.request_stop();
        thread_.join();
    }

    // The longest time without a stored batch between `from` and `to`, and the batches stored.
    std::pair<double, std::size_t> LongestGap(Clock::time_point from, Clock::time_point to) {
        std::lock_guard lock(mutex_);
        double longest = 0;
        std::size_t batches = 0;
        Clock::time_point last = from;
        for (const Clock::time_point stored : stored_) {
            if (stored < from) {
                continue;
            }
            longest = std::max(longest, SecondsBetween(last, std::min(stored, to)));
            if (stored > to) {
                return {longest, batches};
            }
            ++batches;
            last = stored;
        }
        return {std::max(longest, SecondsBetween(last, to)), batches};
    }

  private:
    std::mutex mutex_;
    std::vector<Clock::time_point> stored_;
    std::jthread thread_;
};

int Run(long rows, bool earlier) {
    std::string error;
    if (!LoadDatabaseLibrary(TREVALON_SYSTEM_MARIADB_LIBRARY, &error)) {
        std::fprintf(stderr, "cannot load the client library: %s\n", error.c_str());
        return 1;
    }
    const std::string name = "trevalon_bench_housekeep_" + std::to_string(getpid());
    DatabaseConnection admin;
    admin.Connect(Server(""));
    admin.Execute("DROP DATABASE IF EXISTS " + name);
    admin.Execute(CreateDatabaseStatement(name));
    admin.Connect(Server(name));
    for (const TableSchema& table : SchemaTables(name)) {
        if (table.name == "syslog" || table.name == kDayCountsTable ||
            table.name == kCountedDaysTable) {
            for (const std::string& statement : table.statements) {
                admin.Execute(statement);
            }
        }
    }
    if (earlier) {
        admin.Execute(
            "ALTER TABLE syslog DROP INDEX idx_syslog_ip, DROP INDEX idx_syslog_facility, DROP "
            "INDEX idx_syslog_severity, ADD INDEX idx_syslog_ip (ip(100)), ADD INDEX "
            "idx_syslog_facility (facility), ADD INDEX idx_syslog_severity (severity), ADD INDEX "
            "idx_syslog_ip_datetime (ip, syslog_datetime), ADD INDEX idx_syslog_facility_datetime "
            "(facility, syslog_datetime), ADD INDEX idx_syslog_severity_datetime (severity, "
            "syslog_datetime)");
    } else {
        KeepSyslogPartitions(admin, FromDays(ToDays(kToday) - 1), FromDays(ToDays(kCutOff) - 1));
    }
    auto start = Clock::now();
    // The day before the cut-off, with a few rows of the days after it that stay.
    admin.Execute("insert into syslog select '2026-12-05 00:00:00' + interval (seq * 86400 div " +
                  std::to_string(rows) +
                  ") second, concat('10.1.0.', seq % 300), 'Kernel', 'Error', concat('expiring "
                  "row ', seq) from seq_1_to_" +
                  std::to_string(rows));
    admin.Execute(
        "insert into syslog select '2026-12-06 00:00:00' + interval seq minute, 'kept', "
        "'Kernel', 'Error', 'kept' from seq_1_to_10000");
    std::printf("%ld expiring rows stored in %.1f s (%s)\n", rows,
                SecondsBetween(start, Clock::now()),
                earlier ? "earlier layout" : "daily partitions");

    Writer writer(name);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    if (!earlier) {
        start = Clock::now();
        CountSyslogDay(admin, LocalTime{2026, 12, 5});
        const auto counted = Clock::now();
        const auto [gap, batches] = writer.LongestGap(start, counted);
        std::printf(
            "counting the day %.3f s, longest gap between stored batches %.3f s (%zu batches "
            "meanwhile)\n",
            SecondsBetween(start, counted), gap, batches);
    }
    start = Clock::now();
    if (!earlier) {
        KeepSyslogPartitions(admin, kToday, kCutOff);
    }
    admin.Execute(DeleteOldSyslogRowsStatement(kCutOff));
    const auto end = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    writer.Stop();
    const auto [gap, batches] = writer.LongestGap(start, end);
    std::printf(
        "expiry %.3f s, longest gap between stored batches %.3f s (%zu batches meanwhile)\n",
        SecondsBetween(start, end), gap, batches);
    std::printf(
        "rows left before the cut-off: %s, kept rows: %s\n",
        admin.Query("select count(*) as n from syslog where syslog_datetime<'2026-12-06'")
            .Text(0, "n")
            .c_str(),
        admin.Query("select count(*) as n from syslog where ip='kept'").Text(0, "n").c_str());
    admin.Execute("DROP DATABASE IF EXISTS " + name);
    return 0;
}

}  // namespace
}  // namespace trevalon

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::stol(argv[1]) : 3500000;
    const bool earlier = argc > 2 && std::string(argv[2]) == "earlier";
    try {
        return trevalon::Run(rows, earlier);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "house_keeping_bench: %s\n", error.what());
        return 1;
    }
}
