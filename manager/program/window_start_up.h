#pragma once

// The steps of the manager's start-up that concern its window: what follows the database work,
// and where errors that reach the loop are shown.

#include "engine/syslog_engine.h"
#include "manager/main_window/main_window.h"
#include "manager/main_window/qt_owner_loop.h"

namespace trevalon {

// The login when no connection could be made; otherwise the controls and the version check,
// with a word of patience when the database was just made.
void FinishStartUp(MainWindow& window, SyslogEngine& engine, StartUpOutcome outcome);

// An error that escapes to `loop` is logged with the fixed lead text and shown in an error box
// and the status bar of `window`, which must outlive the loop's use.
void ShowLoopErrorsIn(QtOwnerLoop& loop, MainWindow& window);

}  // namespace trevalon
