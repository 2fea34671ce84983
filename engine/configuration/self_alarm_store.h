#pragma once

// The conditions of "Trevalon itself" and whom they page (tables self_alarm and
// self_alarm_paging): read and saved within the caller's transaction.

#include "engine/database/database_client.h"
#include "engine/model/self_alarm.h"

namespace trevalon {

// Every operation raises DatabaseError when the server fails it.
class SelfAlarmStore {
  public:
    explicit SelfAlarmStore(DatabaseConnection& connection) : connection_(connection) {}

    // A condition without a row is off with its default limit; the people are left to the
    // reader.
    SelfAlarms Read();
    void Save(const SelfAlarms& alarms);

  private:
    DatabaseConnection& connection_;
};

}  // namespace trevalon
