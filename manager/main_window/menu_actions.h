#pragma once

// The main window's menu items, made where the menus are built and wired by member: a renamed
// caption changes no wiring.

class QAction;

namespace trevalon {

struct MenuActions {
    // SysLog
    QAction* scheduling = nullptr;
    QAction* start = nullptr;
    QAction* stop = nullptr;
    QAction* close = nullptr;
    // Edit
    QAction* clearAll = nullptr;
    QAction* clearSysLog = nullptr;
    QAction* clearAlarms = nullptr;
    // View
    QAction* chart = nullptr;
    QAction* incidents = nullptr;
    QAction* functionBar = nullptr;
    QAction* alarmMessages = nullptr;
    // Alarms
    QAction* alarmOptions = nullptr;
    QAction* contactOptions = nullptr;
    QAction* contactGroupOptions = nullptr;
    QAction* escalationPolicies = nullptr;
    QAction* rotations = nullptr;
    // Options
    QAction* filtering = nullptr;
    QAction* maintenanceWindows = nullptr;
    QAction* general = nullptr;
    // Help
    QAction* help = nullptr;
    QAction* homePage = nullptr;
    QAction* faqPage = nullptr;
    QAction* downloadNewVersion = nullptr;
    QAction* about = nullptr;
};

}  // namespace trevalon
