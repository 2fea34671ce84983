#pragma once

// The alarm of a matched message paged by one node only, when the nodes of a cluster all
// received the message: the node whose claim goes in first pages it. The claim waits for the
// shared database, so it runs on a worker of the pool, not on the receiving thread.

#include <functional>
#include <memory>

#include "engine/cluster/alarm_claims.h"
#include "engine/model/alarm.h"
#include "foundation/syslog_vocabulary.h"

namespace trevalon {

class WorkItemPool;

class ClaimedRaise {
  public:
    using Raise = std::function<void(const Alarm&)>;

    // Without `claims` (a program on its own), RaiseOnce is not for it.
    ClaimedRaise(AlarmClaims* claims, WorkItemPool& pool);
    // Claims still queued or running raise nothing from now on.
    ~ClaimedRaise();
    ClaimedRaise(const ClaimedRaise&) = delete;
    ClaimedRaise& operator=(const ClaimedRaise&) = delete;

    // Any thread: `raise` runs with the alarm on a worker once its claim was won.
    void RaiseOnce(const Alarm& alarm, const SyslogRecord& record, const Raise& raise);

    // Lets the workers know whether the owner of `raise` is still there.
    struct Gate;

  private:
    AlarmClaims* claims_;
    WorkItemPool& pool_;
    std::shared_ptr<Gate> gate_;
};

}  // namespace trevalon
