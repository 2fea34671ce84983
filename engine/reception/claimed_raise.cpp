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
    ClaimWorkItem(AlarmClaims& claims, AlarmClaim claim, Alarm alarm, ClaimedRaise::Raise raise,
                  std::shared_ptr<ClaimedRaise::Gate> gate)
        : claims_(claims),
          claim_(std::move(claim)),
          alarm_(std::move(alarm)),
          raise_(std::move(raise)),
          gate_(std::move(gate)) {}

  protected:
    void Execute() override {
        if (!claims_.Claim(claim_)) {
            return;
        }
        MutexLock lock(gate_->mutex);
        if (gate_->open) {
            raise_(alarm_);
        }
    }

  private:
    AlarmClaims& claims_;
    AlarmClaim claim_;
    Alarm alarm_;
    ClaimedRaise::Raise raise_;
    std::shared_ptr<ClaimedRaise::Gate> gate_;
};

}  // namespace

ClaimedRaise::ClaimedRaise(AlarmClaims* claims, WorkItemPool& pool)
    : claims_(claims), pool_(pool), gate_(std::make_shared<Gate>()) {}

ClaimedRaise::~ClaimedRaise() {
    MutexLock lock(gate_->mutex);
    gate_->open = false;
}

void ClaimedRaise::RaiseOnce(const Alarm& alarm, const SyslogRecord& record, const Raise& raise) {
    pool_.QueueWorkItem(std::make_unique<ClaimWorkItem>(
        *claims_,
        AlarmClaim::Of(alarm.ruleId, record.source, alarm.timeStamp, alarm.text, record.receivedAt),
        alarm, raise, gate_));
}

}  // namespace trevalon
