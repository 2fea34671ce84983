#include "engine/storage/house_keeper.h"

#include <exception>

#include "engine/storage/house_keeping.h"
#include "foundation/diagnostic_log.h"

namespace trevalon {

HouseKeeper::~HouseKeeper() {
    Stop();
}

bool HouseKeeper::Start(EngineSettings settings, ConnectionParameters connection) {
    if (running_.load()) {
        return false;
    }
    Stop();
    running_.store(true);
    thread_ =
        std::thread([this, settings = std::move(settings), connection = std::move(connection)] {
            try {
                DatabaseConnection database;
                database.Connect(connection);
                HouseKeep(database, settings);
            } catch (const std::exception& error) {
                WriteDiagnostic(UnhandledErrorLine(error.what()), kLevelError);
            }
            running_.store(false);
        });
    return true;
}

void HouseKeeper::Stop() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

}  // namespace trevalon
