/*
 * Brings up a manager engine and main window on a scratch database of their own. It requires the
 * database server, writes SysInit.ini with syslog port 0 and the test account, builds the engine
 * with short timings, bootstraps it, runs the optional seeding, and waits until the schedule is
 * armed.
 */
#include "tests/manager/dialogs/manager_on_scratch_database.h"

#include <gtest/gtest.h>

#include "tests/manager/gui_test_support.h"
#include "tests/support/test_database_account.h"

namespace trevalon::testing {

using namespace std::chrono_literals;

ManagerOnScratchDatabase::~ManagerOnScratchDatabase() {
    // The window before the engine it shows, the engine before its loop.
    window_.reset();
    // The engine is reset explicitly here, while loop_, which it was given, is destroyed later as
    // a member.
    engine_.reset();
}

void ManagerOnScratchDatabase::Start(std::string_view purpose,
                                     const std::function<void(DatabaseConnection&)>& beforeArmed) {
    GuiApplication();
    ASSERT_NO_FATAL_FAILURE(RequireServer(installation_));
    database_.emplace(TestDatabaseName(purpose), false);
    WriteWholeFile(installation_.ConfFolder() + "SysInit.ini",
                   "[System]\nSysLogPort=0\n" + TestDatabaseAccountSection());
    engine_ =
        std::make_unique<SyslogEngine>(loop_, installation_.Settings(), PipelineVariant::Manager(),
                                       EngineTimings{20ms, 20ms, 1h, 1h}, database_->Name());
    window_ = std::make_unique<MainWindow>(*engine_);
    ASSERT_TRUE(engine_->Bootstrap());
    // The seeding runs after Bootstrap but before the schedule is armed, so the engine loads the
    // seeded rows when its start-up completes.
    if (beforeArmed) {
        beforeArmed(Table());
    }
    ASSERT_TRUE(ProcessUntil([this] { return engine_->ScheduleArmed(); }));
}

}  // namespace trevalon::testing
