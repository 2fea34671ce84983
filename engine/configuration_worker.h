#pragma once

// Runs the operator's reads and saves of the configuration on a thread of the engine's own, each
// on a connection of its own, and hands their outcome back on the owner thread: a window never
// waits for the server.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

#include "engine/database/database_client.h"
#include "engine/database/store_transaction.h"
#include "foundation/engine_observer.h"
#include "foundation/ordered_worker.h"
#include "foundation/owner_loop.h"

namespace trevalon {

// What a read or save of the configuration gives back: its value, or what the server raised.
template <class T>
struct ConfigurationOutcome {
    std::optional<T> value;
    std::exception_ptr error;
};

template <class T>
using ConfigurationDone = std::function<void(ConfigurationOutcome<T>)>;

// The value of a save that gives nothing back but its success.
struct Stored {};

class ConfigurationWorker {
  public:
    // Takes over a saved part from the database; `done` runs on the owner thread once it is in
    // use, unless the engine was shut down first.
    using Reload = std::function<void(ConfigurationPart what, std::function<void()> done)>;

    // `database` names where the configuration is; asked at each operation, on the worker.
    ConfigurationWorker(OwnerLoop& owner, std::function<ConnectionParameters()> database,
                        Reload reload);
    // Stops, as Stop does.
    ~ConfigurationWorker();
    ConfigurationWorker(const ConfigurationWorker&) = delete;
    ConfigurationWorker& operator=(const ConfigurationWorker&) = delete;

    // Any thread: `read` runs on the worker, in turn with every other operation; `done` gets its
    // value or its error on the owner thread, unless Stop came first.
    template <class T>
    void Read(std::function<T(DatabaseConnection&)> read, ConfigurationDone<T> done) {
        Run(
            [this, read = std::move(read), done](DatabaseConnection& connection) {
                auto outcome = std::make_shared<ConfigurationOutcome<T>>();
                outcome->value.emplace(read(connection));
                Deliver([done, outcome] { done(std::move(*outcome)); });
            },
            [this, done](std::exception_ptr error) {
                Deliver([done, error = std::move(error)] { done({std::nullopt, error}); });
            });
    }

    // As Read, with `save` in one transaction; once it is stored, `what` is reloaded and `done`
    // runs after the engine took it over. A failed save stores nothing and reloads nothing.
    template <class T>
    void Save(ConfigurationPart what, std::function<T(DatabaseConnection&)> save,
              ConfigurationDone<T> done) {
        Run(
            [this, what, save = std::move(save), done](DatabaseConnection& connection) {
                auto outcome = std::make_shared<ConfigurationOutcome<T>>();
                outcome->value.emplace(InTransaction<T>(connection, save));
                reload_(what, [open = open_, done, outcome] {
                    if (*open) {
                        done(std::move(*outcome));
                    }
                });
            },
            [this, done](std::exception_ptr error) {
                Deliver([done, error = std::move(error)] { done({std::nullopt, error}); });
            });
    }

    // Owner thread: ends an operation under way at its next statement and joins the thread;
    // no outcome is delivered from now on.
    void Stop();

    // Before the first operation: `observer` runs on the worker before each one (tests see
    // where the stores are called).
    void SetOperationObserver(std::function<void()> observer) { observer_ = std::move(observer); }

  private:
    template <class T>
    static T InTransaction(DatabaseConnection& connection,
                           const std::function<T(DatabaseConnection&)>& save) {
        StoreTransaction transaction(connection);
        T value = save(connection);
        transaction.Commit();
        return value;
    }
    // Posts `operation` to the worker with a connected connection; what it raises goes to
    // `failed`, on the worker.
    void Run(std::function<void(DatabaseConnection&)> operation,
             std::function<void(std::exception_ptr)> failed);
    // Any thread: `task` on the owner thread, unless Stop came first.
    void Deliver(std::function<void()> task);

    OwnerLoop& owner_;
    std::function<ConnectionParameters()> database_;
    Reload reload_;
    std::function<void()> observer_;
    std::stop_source stop_;
    // Read and cleared on the owner thread only.
    std::shared_ptr<bool> open_ = std::make_shared<bool>(true);
    // Last: its thread ends before the rest goes.
    OrderedWorker worker_;
};

}  // namespace trevalon
