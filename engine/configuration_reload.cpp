/*
 * Runs every reload on worker_, each on a new DatabaseConnection tied to stop_'s token and built
 * from the parameters database_ returns at that moment. Rule-and-contact requests are merged:
 * queued_ says a reload is posted but not yet begun, and waiting_ holds the callbacks it owes.
 * Contact and alarm-method requests are posted one each and run in turn with the rest.
 */
#include "engine/configuration_reload.h"

#include <exception>
#include <utility>

#include "engine/configuration/configuration_loaders.h"
#include "foundation/diagnostic_log.h"

namespace trevalon {

ConfigurationReload::ConfigurationReload(std::function<ConnectionParameters()> database,
                                         ConfigurationCache& cache)
    : database_(std::move(database)), cache_(cache) {}

ConfigurationReload::~ConfigurationReload() {
    Stop();
}

void ConfigurationReload::RequestRulesAndContacts(std::function<void()> done) {
    {
        MutexLock lock(mutex_);
        // The check runs under the same mutex that Stop takes, so a request either sees the stop
        // and returns or is posted before the worker stops.
        if (stop_.stop_requested()) {
            return;
        }
        if (done) {
            waiting_.push_back(std::move(done));
        }
        // A reload that is posted but not yet begun will read after this request, so this
        // request's callback joins waiting_ and nothing more is posted.
        if (queued_) {
            return;
        }
        queued_ = true;
    }
    worker_.Post([this] { ReloadRulesAndContacts(); });
}

void ConfigurationReload::RequestContacts(std::function<void()> done) {
    worker_.Post([this, done = std::move(done)] {
        Reload([this](DatabaseConnection& connection) { LoadRuleContacts(connection, cache_); },
               done);
    });
}

void ConfigurationReload::RequestAlarmMethods(std::function<void()> done) {
    worker_.Post([this, done = std::move(done)] {
        Reload([this](DatabaseConnection& connection) { LoadAlarmMethods(connection, cache_); },
               done);
    });
}

void ConfigurationReload::Stop() {
    {
        MutexLock lock(mutex_);
        stop_.request_stop();
    }
    worker_.Stop();
}

void ConfigurationReload::ReloadRulesAndContacts() {
    std::vector<std::function<void()>> served;
    {
        // From here on a request needs a reload of its own: this one may have read too early.
        MutexLock lock(mutex_);
        queued_ = false;
        served.swap(waiting_);
    }
    WithConnection(
        [this](DatabaseConnection& connection) { LoadRulesAndContacts(connection, cache_); });
    // The callbacks run whether the load succeeded, failed and was logged, or was skipped because
    // of a stop.
    for (const std::function<void()>& done : served) {
        done();
    }
}

void ConfigurationReload::Reload(const std::function<void(DatabaseConnection&)>& load,
                                 const std::function<void()>& done) {
    WithConnection(load);
    if (done) {
        done();
    }
}

void ConfigurationReload::WithConnection(const std::function<void(DatabaseConnection&)>& load) {
    if (stop_.stop_requested()) {
        return;
    }
    try {
        // A connection per reload: reloads are rare, and an idle one would be dropped by the
        // server in the meantime.
        DatabaseConnection connection(stop_.get_token());
        connection.Connect(database_());
        load(connection);
    } catch (const std::exception& error) {
        // An error caused by the stop is expected and is not logged.
        if (stop_.stop_requested()) {
            return;
        }
        WriteDiagnostic(UnhandledErrorLine(error.what()), kLevelError);
    }
}

}  // namespace trevalon
