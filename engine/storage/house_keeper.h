#pragma once

// The hourly housekeeping on a thread of its own with a connection of its own: deleting weeks of
// rows can take minutes, and the owner thread (in the manager, the window's) must not wait.

#include <atomic>
#include <functional>
#include <stop_token>
#include <thread>

#include "engine/database/database_client.h"
#include "foundation/engine_settings.h"

namespace trevalon {

class HouseKeeper {
  public:
    HouseKeeper() = default;
    // Ends a run in progress, see Stop.
    ~HouseKeeper();
    HouseKeeper(const HouseKeeper&) = delete;
    HouseKeeper& operator=(const HouseKeeper&) = delete;

    // Starts one run of HouseKeep with `settings` over a connection made with `connection`.
    // False, and nothing starts, while the previous run still works. A failure is logged as an
    // unhandled error; the next run tries again.
    bool Start(EngineSettings settings, ConnectionParameters connection);
    // Starts PrepareSyslogTable the same way: at start-up, so that an older table is put into
    // partitions while reception already runs, and nothing is deleted before the first hour.
    bool StartPreparing(EngineSettings settings, ConnectionParameters connection);
    bool Running() const { return running_.load(); }
    // Ends a run in progress, a deletion the server still works on included, and waits for its
    // thread: a program that ends never waits for weeks of rows. What was not deleted waits for
    // the next run.
    void Stop();

  private:
    bool Launch(std::function<void(DatabaseConnection&)> work, ConnectionParameters connection);

    std::atomic<bool> running_{false};
    std::jthread thread_;
};

}  // namespace trevalon
