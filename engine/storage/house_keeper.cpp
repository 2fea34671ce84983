/*
 * Runs one piece of storage work at a time on a std::jthread with its own DatabaseConnection.
 * Start and StartPreparing wrap HouseKeep or PrepareSyslogTable in a callable that Launch hands to
 * the thread. running_ is set before the thread starts and cleared by the thread once its work has
 * returned or its error was logged, so Launch refuses a second run while it is set.
 */
#include "engine/storage/house_keeper.h"

#include <exception>

#include "engine/storage/house_keeping.h"
#include "foundation/diagnostic_log.h"

namespace trevalon {

HouseKeeper::~HouseKeeper() {
    Stop();
}

bool HouseKeeper::Start(EngineSettings settings, ConnectionParameters connection) {
    return Launch([settings = std::move(settings)](
                      DatabaseConnection& database) { HouseKeep(database, settings); },
                  std::move(connection));
}

bool HouseKeeper::StartPreparing(EngineSettings settings, ConnectionParameters connection) {
    return Launch([settings = std::move(settings)](
                      DatabaseConnection& database) { PrepareSyslogTable(database, settings); },
                  std::move(connection));
}

bool HouseKeeper::Launch(std::function<void(DatabaseConnection&)> work,
                         ConnectionParameters connection) {
    if (running_.load()) {
        return false;
    }
    // A finished run's thread is still joinable, so it is joined here before thread_ takes the new
    // one.
    if (thread_.joinable()) {
        thread_.join();
    }
    // Set before the thread exists, so Running() called right after a successful Launch already
    // reports true.
    running_.store(true);
    thread_ = std::jthread(
        [this, work = std::move(work), connection = std::move(connection)](std::stop_token stop) {
            try {
                // The connection is built with the thread's stop token, which is what Stop
                // requests.
                DatabaseConnection database(stop);
                database.Connect(connection);
                work(database);
            } catch (const std::exception& error) {
                // A run the program's end cut short is no failure.
                if (!stop.stop_requested()) {
                    WriteDiagnostic(UnhandledErrorLine(error.what()), kLevelError);
                }
            }
            // Cleared only by the thread itself, after its work, which lets the next Launch go
            // ahead.
            running_.store(false);
        });
    return true;
}

void HouseKeeper::Stop() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}

}  // namespace trevalon
