/*
 * Raises an alarm at most once per claim, off the caller's thread: RaiseOnce queues a work item
 * that asks AlarmClaims for the claim and raises the alarm only when it is granted. The Gate is
 * shared by the ClaimedRaise and every item it queued. The destructor closes it under its mutex,
 * so a raise not yet begun is skipped and one already running finishes before the destructor
 * returns.
 */
#include "engine/reception/claimed_raise.h"

#include "engine/pool/work_item_pool.h"
#include "foundation/thread_annotations.h"

namespace trevalon {

struct ClaimedRaise::Gate {
    Mutex mutex;
    bool open GUARDED_BY(mutex) = true;
};

namespace {

class ClaimWorkItem final : public WorkItem {
  public:
    ClaimWorkItem(AlarmClaims& claims, ClaimedRaise::Claim claim,
                  std::shared_ptr<ClaimedRaise::Gate> gate)
        : claims_(claims), claim_(std::move(claim)), gate_(std::move(gate)) {}

  protected:
    void Execute() override {
        // An empty function means the claim was refused and nothing follows.
        const std::function<void()> then = claim_(claims_);
        if (!then) {
            return;
        }
        // The raise runs while holding the gate's mutex, so it cannot overlap the destructor
        // closing the gate.
        MutexLock lock(gate_->mutex);
        if (gate_->open) {
            then();
        }
    }

  private:
    AlarmClaims& claims_;
    ClaimedRaise::Claim claim_;
    std::shared_ptr<ClaimedRaise::Gate> gate_;
};

}  // namespace

ClaimedRaise::ClaimedRaise(AlarmClaims* claims, WorkItemPool& pool)
    : claims_(claims), pool_(pool), gate_(std::make_shared<Gate>()) {}

ClaimedRaise::~ClaimedRaise() {
    MutexLock lock(gate_->mutex);
    gate_->open = false;
}

void ClaimedRaise::RaiseOnce(AlarmClaim claim, const Alarm& alarm, const Raise& raise) {
    Queue([claim = std::move(claim), alarm, raise](AlarmClaims& claims) -> std::function<void()> {
        if (!claims.Claim(claim)) {
            return {};
        }
        return [alarm, raise] { raise(alarm); };
    });
}

void ClaimedRaise::Queue(Claim claim) {
    // Each item holds its own share of the gate, which therefore outlives the ClaimedRaise while
    // queued items remain.
    pool_.QueueWorkItem(std::make_unique<ClaimWorkItem>(*claims_, std::move(claim), gate_));
}

}  // namespace trevalon
