#pragma once

// Where a dialog test starts: the manager's engine and main window on a scratch database of
// their own, bootstrapped and with the schedule armed, as the program has them once started.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/database/database_client.h"
#include "engine/syslog_engine.h"
#include "manager/main_window/main_window.h"
#include "manager/main_window/qt_owner_loop.h"
#include "tests/engine/database/test_database_server.h"
#include "tests/support/engine_test_access.h"
#include "tests/support/temp_installation.h"

namespace trevalon::testing {

class ManagerOnScratchDatabase {
  public:
    ManagerOnScratchDatabase() = default;
    ~ManagerOnScratchDatabase();

    // Run under ASSERT_NO_FATAL_FAILURE. `purpose` names the scratch database; `beforeArmed` may
    // store what the engine is to load when its start-up completes.
    void Start(std::string_view purpose,
               const std::function<void(DatabaseConnection&)>& beforeArmed = {});

    SyslogEngine& Engine() { return *engine_; }
    MainWindow& Window() { return *window_; }
    DatabaseConnection& Table() { return EngineTestAccess::Database(*engine_).Connection(); }

  private:
    TempInstallation installation_;
    std::optional<ScratchDatabase> database_;
    QtOwnerLoop loop_;
    std::unique_ptr<SyslogEngine> engine_;
    std::unique_ptr<MainWindow> window_;
};

}  // namespace trevalon::testing
