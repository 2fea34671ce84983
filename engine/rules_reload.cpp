#include "engine/rules_reload.h"

#include <exception>
#include <utility>

#include "engine/configuration/configuration_loaders.h"
#include "foundation/diagnostic_log.h"

namespace trevalon {

RulesReload::RulesReload(std::function<ConnectionParameters()> database, ConfigurationCache& cache)
    : database_(std::move(database)), cache_(cache) {}

RulesReload::~RulesReload() {
    Stop();
}

void RulesReload::RequestRulesAndContacts(std::function<void()> done) {
    {
        MutexLock lock(mutex_);
        if (stop_.stop_requested()) {
            return;
        }
        if (done) {
            waiting_.push_back(std::move(done));
        }
        if (queued_) {
            return;
        }
        queued_ = true;
    }
    worker_.Post([this] { ReloadRulesAndContacts(); });
}

void RulesReload::RequestContacts() {
    worker_.Post([this] {
        WithConnection(
            [this](DatabaseConnection& connection) { LoadRuleContacts(connection, cache_); });
    });
}

void RulesReload::Stop() {
    {
        MutexLock lock(mutex_);
        stop_.request_stop();
    }
    worker_.Stop();
}

void RulesReload::ReloadRulesAndContacts() {
    std::vector<std::function<void()>> served;
    {
        // From here on a request needs a reload of its own: this one may have read too early.
        MutexLock lock(mutex_);
        queued_ = false;
        served.swap(waiting_);
    }
    WithConnection(
        [this](DatabaseConnection& connection) { LoadRulesAndContacts(connection, cache_); });
    for (const std::function<void()>& done : served) {
        done();
    }
}

void RulesReload::WithConnection(const std::function<void(DatabaseConnection&)>& load) {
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
        if (stop_.stop_requested()) {
            return;
        }
        WriteDiagnostic(UnhandledErrorLine(error.what()), kLevelError);
    }
}

}  // namespace trevalon
