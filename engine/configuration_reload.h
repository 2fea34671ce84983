#pragma once

// Reads what a save changed in the configuration (the rules with their contacts, the contacts
// alone, the alarm methods) on a thread of its own, compiles the rules' patterns there, then
// publishes it in one step: the window and reception never wait for a reload.

#include <functional>
#include <stop_token>
#include <vector>

#include "engine/configuration/configuration_cache.h"
#include "engine/database/database_client.h"
#include "foundation/ordered_worker.h"
#include "foundation/thread_annotations.h"

namespace trevalon {

class ConfigurationReload {
  public:
    // `database` names where the configuration is; asked at each reload, on the reload's thread.
    ConfigurationReload(std::function<ConnectionParameters()> database, ConfigurationCache& cache);
    // Stops, as Stop does.
    ~ConfigurationReload();
    ConfigurationReload(const ConfigurationReload&) = delete;
    ConfigurationReload& operator=(const ConfigurationReload&) = delete;

    // Any thread. Requests made while one waits to start are served by that one: the last
    // request wins and none piles up. `done` runs on the reload's thread once rules read after
    // this call are published, or once reading them failed (logged; the rules in use stay).
    void RequestRulesAndContacts(std::function<void()> done);
    // Any thread: the contacts alone, in turn with the rules' reloads so that neither publishes
    // what the other has already replaced. `done` as above.
    void RequestContacts(std::function<void()> done);
    // Any thread: the alarm methods with the HTTP SMS extra fields, in turn with the rest. A
    // failure is logged and the methods in use stay. `done` as above.
    void RequestAlarmMethods(std::function<void()> done);
    // Ends a reload under way at its next statement, runs the `done` of every request, and joins
    // the thread. Requests made afterwards are dropped.
    void Stop();

  private:
    void ReloadRulesAndContacts();
    // Runs `load` on a connection of its own, then `done`; an error is logged.
    void Reload(const std::function<void(DatabaseConnection&)>& load,
                const std::function<void()>& done);
    // Runs `load` on a connection of its own; an error is logged.
    void WithConnection(const std::function<void(DatabaseConnection&)>& load);

    std::function<ConnectionParameters()> database_;
    ConfigurationCache& cache_;
    std::stop_source stop_;
    Mutex mutex_;
    // Whether a reload of the rules waits to start; its requesters' `done`.
    bool queued_ GUARDED_BY(mutex_) = false;
    std::vector<std::function<void()>> waiting_ GUARDED_BY(mutex_);
    // Last: its thread ends before the rest goes.
    OrderedWorker worker_;
};

}  // namespace trevalon
