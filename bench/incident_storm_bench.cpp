// The incidents a second the store takes at a storm of distinct sources: an incident desk on a
// scratch database of the local MariaDB server opens one incident for each of N sources as fast
// as it is called, and the time runs until all of them are in the table (Stop writes what waits
// and joins the desk's thread). Only the desk's public interface is used, so that the figure
// follows however the desk writes. Counters: incidents_per_second (real time), and written (the
// table's rows after the last run, which must be N).
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/configuration/configuration_schema.h"
#include "engine/incidents/incident_desk.h"
#include "tests/engine/database/test_database_server.h"

namespace trevalon {
namespace {

// The incident tables on a scratch database of their own, dropped at the end.
class IncidentDatabase {
  public:
    IncidentDatabase() {
        for (const TableSchema& table :
             {IncidentTable(scratch_.Name()), IncidentHistoryTable(scratch_.Name())}) {
            for (const std::string& statement : table.statements) {
                scratch_.Admin().Execute(statement);
            }
        }
    }

    ConnectionParameters Parameters() const { return testing::LocalServer(scratch_.Name()); }
    void Empty() {
        scratch_.Admin().Execute("TRUNCATE TABLE incident");
        scratch_.Admin().Execute("TRUNCATE TABLE incident_history");
    }
    std::int64_t Written() {
        return scratch_.Admin().Query("SELECT count(*) AS n FROM incident").Integer(0, "n");
    }

  private:
    testing::ScratchDatabase scratch_{testing::TestDatabaseName("bench_incidents"), true};
};

void BM_IncidentStorm(benchmark::State& state) {
    std::string error;
    if (!LoadDatabaseLibrary(TREVALON_SYSTEM_MARIADB_LIBRARY, &error)) {
        state.SkipWithError(("cannot load the client library: " + error).c_str());
        return;
    }
    const auto sources = static_cast<std::size_t>(state.range(0));
    std::vector<std::string> names;
    for (std::size_t at = 0; at < sources; ++at) {
        names.push_back("10.1." + std::to_string(at / 256) + "." + std::to_string(at % 256));
    }
    Rule rule;
    rule.id = 1;
    rule.incidents.open = true;
    const AlarmMethodSet paging{AlarmMethodKind::kSms};
    constexpr std::int64_t kNow = 1797000000;
    IncidentDatabase database;
    std::int64_t written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        database.Empty();
        IncidentDesk desk([&database] { return database.Parameters(); });
        state.ResumeTiming();
        for (const std::string& source : names) {
            desk.Match(rule, source, kNow, "Interface Gi0/1, changed state to down", paging);
        }
        desk.Stop();
        state.PauseTiming();
        written = database.Written();
        state.ResumeTiming();
        if (written != static_cast<std::int64_t>(sources)) {
            state.SkipWithError("not every incident was written");
            break;
        }
    }
    state.counters["incidents_per_second"] = benchmark::Counter(
        static_cast<double>(sources * state.iterations()), benchmark::Counter::kIsRate);
    state.counters["written"] = static_cast<double>(written);
}
BENCHMARK(BM_IncidentStorm)
    ->Arg(10000)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trevalon
