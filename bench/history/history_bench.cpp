// The history window's loads on stored messages: by default 1,000,000 rows from 300 sources,
// every facility and severity, over the 7 days before today, stored oldest first as the
// receivers store them. Times, through the window's own loader, the first page with its count
// and three charts, the last page, and a page filtered to one source, one severity and one day:
// first on the rows alone, then again once the finished days are counted as housekeeping counts
// them (the counting timed too). The table is in daily partitions with its four indexes as the
// start-up and the housekeeping make it, or, with "earlier", unpartitioned with the seven
// indexes of earlier versions, for comparison.
//
//   history_bench [rows [days [earlier]]]

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/configuration/configuration_schema.h"
#include "engine/database/database_client.h"
#include "engine/storage/syslog_day_counts.h"
#include "engine/storage/syslog_partitions.h"
#include "foundation/engine_settings.h"
#include "manager/history/history_loader.h"
#include "manager/history/history_statements.h"

namespace trevalon {
namespace {

using Clock = std::chrono::steady_clock;
using history_statements::ChartKind;

constexpr int kRuns = 3;

// The settings' defaults: the local server's administrator over its socket.
ConnectionParameters Server(std::string database) {
    const EngineSettings::DatabaseSection settings;
    return {settings.Host, settings.Port, settings.DBUsername, settings.DBPassword,
            std::move(database)};
}

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The table as earlier versions made it: each column's own index beside the history's.
constexpr const char* kEarlierIndexes[] = {
    "CREATE INDEX idx_syslog_datetime ON syslog(syslog_datetime);",
    "CREATE INDEX idx_syslog_ip ON syslog(ip(100));",
    "CREATE INDEX idx_syslog_facility ON syslog(facility);",
    "CREATE INDEX idx_syslog_severity ON syslog(severity);",
    "CREATE INDEX idx_syslog_ip_datetime ON syslog(ip, syslog_datetime);",
    "CREATE INDEX idx_syslog_facility_datetime ON syslog(facility, syslog_datetime);",
    "CREATE INDEX idx_syslog_severity_datetime ON syslog(severity, syslog_datetime);",
};

std::string FillStatement(const LocalTime& first, long rows, int days) {
    return "insert into syslog select '" + FormatDate(first) + " 00:00:00' + interval (seq * " +
           std::to_string(days * 86400L) + " div " + std::to_string(rows) +
           ") second, concat('10.1.', (seq * 7919) % 300 div 100, '.', (seq * 7919) % 100), "
           "elt(1 + seq % 24, 'Kernel', 'User Level', 'Mail System', 'System Daemon', 'Security "
           "One', 'Syslogd', 'LPR', 'NNTP', 'UUCP', 'Clock Daemon One', 'Security Two', 'FTP "
           "Daemon', 'NTP', 'Log Audit', 'Log Alert', 'Clock Daemon Two', 'Local Use Zero', "
           "'Local Use One', 'Local Use Two', 'Local Use Three', 'Local Use Four', 'Local Use "
           "Five', 'Local Use Six', 'Local Use Seven'), elt(1 + (seq div 24) % 8, 'Emergency', "
           "'Alert', 'Critical', 'Error', 'Warning', 'Notice', 'Informational', 'Debug'), "
           "concat('message number ', seq, ' of the history benchmark') from seq_1_to_" +
           std::to_string(rows);
}

// One load from Start to `finished`, the window's event loop running meanwhile.
class TimedLoader {
  public:
    TimedLoader()
        : loader_(HistoryLoadEvents{
              [](std::int64_t) {}, [this](const std::string& error) { failure_ = error; },
              [](int) {}, [](ChartKind, std::vector<ChartBar>) {},
              [this](std::vector<HistoryRow> rows) { rows_ = rows.size(); },
              [this](const std::string& error) { failure_ = error; }, [this] { loop_.quit(); }}) {}

    double Seconds(HistoryLoad load) {
        rows_ = 0;
        const Clock::time_point start = Clock::now();
        loader_.Start(std::move(load));
        loop_.exec();
        const double seconds = SecondsSince(start);
        if (!failure_.empty()) {
            throw DatabaseError(failure_);
        }
        return seconds;
    }
    std::size_t Rows() const { return rows_; }

  private:
    QEventLoop loop_;
    std::string failure_;
    std::size_t rows_ = 0;
    HistoryLoader loader_;
};

void Report(const char* what, std::vector<double> seconds, std::size_t rows) {
    std::sort(seconds.begin(), seconds.end());
    std::printf("%-64s best %6.3f s  median %6.3f s  (%zu rows)\n", what, seconds.front(),
                seconds[seconds.size() / 2], rows);
}

int Run(long rows, int days, bool earlier) {
    std::string error;
    if (!LoadDatabaseLibrary(TREVALON_SYSTEM_MARIADB_LIBRARY, &error)) {
        std::fprintf(stderr, "cannot load the client library: %s\n", error.c_str());
        return 1;
    }
    const std::string name = "trevalon_bench_history_" + std::to_string(getpid());
    DatabaseConnection admin;
    admin.Connect(Server(""));
    admin.Execute("DROP DATABASE IF EXISTS " + name);
    admin.Execute(CreateDatabaseStatement(name));
    admin.Connect(Server(name));
    const TableSchema syslog = SyslogTable(name);
    admin.Execute(syslog.statements.front());
    for (const TableSchema& counts : {SyslogDayCountsTable(name), SyslogCountedDaysTable(name)}) {
        admin.Execute(counts.statements.front());
    }
    const LocalTime today = LocalNow();
    const LocalTime first = FromDays(ToDays(today) - days);
    if (earlier) {
        for (const char* index : kEarlierIndexes) {
            admin.Execute(index);
        }
    } else {
        for (const std::string& index : SyslogIndexStatements()) {
            admin.Execute(index);
        }
        KeepSyslogPartitions(admin, today, first);
    }
    Clock::time_point start = Clock::now();
    admin.Execute(FillStatement(first, rows, days));
    std::printf("%ld rows over %d days stored in %.1f s (%s)\n", rows, days, SecondsSince(start),
                earlier ? "earlier layout" : "daily partitions");

    const std::string third = FormatDate(FromDays(ToDays(first) + 2));
    const history_statements::HistoryFilter day{third + " 00:00:00", third + " 23:59:59",
                                                "10.1.0.62", "All Facility", "Error"};
    const struct {
        const char* what;
        history_statements::HistoryFilter filter;
        std::int64_t offset;
    } pages[] = {
        {"first page, count and three charts", {}, 0},
        {"last page, count and three charts",
         {},
         (rows - 1) / history_statements::kPageSize * history_statements::kPageSize},
        {"one source, one severity, one day", day, 0},
    };
    TimedLoader loader;
    const auto timePages = [&](const char* state) {
        for (const auto& page : pages) {
            std::vector<double> seconds;
            for (int run = 0; run < kRuns; ++run) {
                seconds.push_back(loader.Seconds({Server(name), page.filter, page.offset, true}));
            }
            Report((std::string(page.what) + " (" + state + ")").c_str(), seconds, loader.Rows());
        }
    };
    timePages("rows");
    start = Clock::now();
    const int counted = CountFinishedDays(admin, today);
    std::printf("%d finished days counted in %.1f s\n", counted, SecondsSince(start));
    // What every later housekeeping run costs when no day is left to count.
    start = Clock::now();
    CountFinishedDays(admin, today);
    std::printf("days with rows looked up, none left to count, in %.3f s\n", SecondsSince(start));
    timePages("counted days");

    admin.Execute("DROP DATABASE IF EXISTS " + name);
    return 0;
}

}  // namespace
}  // namespace trevalon

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const long rows = argc > 1 ? std::stol(argv[1]) : 1000000;
    const int days = argc > 2 ? std::stoi(argv[2]) : 7;
    const bool earlier = argc > 3 && std::string(argv[3]) == "earlier";
    try {
        return trevalon::Run(rows, days, earlier);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "history_bench: %s\n", error.what());
        return 1;
    }
}
