#pragma once

// The menu items and tool buttons whose windows exist: each window is made on first use, owned
// by the main window, and shown again later.

namespace trevalon {

class MainWindow;
class ServiceJobs;
class SyslogEngine;

// An Options save registers or removes the service through `service`; without one it does not.
void WireDialogs(MainWindow& window, SyslogEngine& engine, ServiceJobs* service = nullptr);

}  // namespace trevalon
