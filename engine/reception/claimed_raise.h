#pragma once

// What a node of a cluster pages only once it has claimed it in the shared database, because
// the other nodes could page it too: the alarm of a message they all received, a repeat window's
// summary, an escalation step's run, an incident's opening or notice. The claim waits for the
// shared database, so it runs on a worker of the pool, not on the receiving thread.

#include <functional>
#include <memory>

#include "engine/cluster/alarm_claims.h"
#include "engine/model/alarm.h"

namespace trevalon {

class WorkItemPool;

class ClaimedRaise {
  public:
    using Raise = std::function<void(const Alarm&)>;
    // Claims on a worker and gives back what follows from its outcome: run only while the owner
    // is there, and not at all when empty.
    using Claim = std::function<std::function<void()>(AlarmClaims&)>;

    // Without `claims` (a program on its own), nothing is for it.
    ClaimedRaise(AlarmClaims* claims, WorkItemPool& pool);
    // Claims still queued or running raise nothing from now on.
    ~ClaimedRaise();
    ClaimedRaise(const ClaimedRaise&) = delete;
    ClaimedRaise& operator=(const ClaimedRaise&) = delete;

    // Any thread: `raise` runs with the alarm on a worker once `claim` was won.
    void RaiseOnce(AlarmClaim claim, const Alarm& alarm, const Raise& raise);
    // Any thread: `claim` runs on a worker, then what it gives back.
    void Queue(Claim claim);

    // Lets the workers know whether the owner of `raise` is still there.
    struct Gate;

  private:
    AlarmClaims* claims_;
    WorkItemPool& pool_;
    std::shared_ptr<Gate> gate_;
};

}  // namespace trevalon
