#pragma once

// Alarms into delivery work items: one job per method and recipient, queued on the pool.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/alarms/alarm_job.h"
#include "engine/alarms/alarm_list_feed.h"
#include "engine/alarms/delivery_factories.h"
#include "engine/configuration/configuration_cache.h"
#include "engine/model/alarm.h"
#include "engine/pool/work_item_pool.h"
#include "foundation/owner_loop.h"

namespace trevalon {

// Turns the alarms of a matched message into delivery work items on the pool and reports the
// failed ones when they come back. Dispatching runs on the receivers' threads, one
// configuration snapshot per call; the two handlers run on the pool's owner thread.
class AlarmDispatcher {
  public:
    using ConfigurationSource = std::function<std::shared_ptr<const ConfigurationSnapshot>()>;
    // The link that acknowledges `incident`, signed for `recipient`; empty for none.
    using IncidentLinks =
        std::function<std::string(std::int64_t incident, const std::string& recipient)>;

    // `owner` is the pool's owner loop; `configuration` gives the snapshot each dispatch works
    // on. Everything given must outlive the dispatcher.
    AlarmDispatcher(OwnerLoop& owner, WorkItemPool& pool, const DeliveryFactories& factories,
                    ConfigurationSource configuration);

    // Who hears of the alarm rows and the errors to show; nobody unless set. Before anything is
    // dispatched; the observer must outlive the dispatcher.
    void SetObserver(EngineObserver* observer);
    // Where the pages of new incidents take their links from; none unless set. Before anything
    // is dispatched; called on the dispatching threads.
    void SetIncidentLinks(IncidentLinks links) { links_ = std::move(links); }
    // Owner thread: makes OnWorkItemDone and OnPoolError the pool's handlers. The pool must be
    // destroyed before the dispatcher.
    void InstallHandlers();

    // Any thread. Builds the job's work item with its method's factory and queues it; nothing
    // happens for a disabled method. Errors are logged, never raised.
    void DispatchAlarm(const AlarmJob& job);

    // Any thread. The contact alarms of one alarm: per contact of its rule, in the order the
    // cache holds them (or per person of its recipients, when it names them), an "SMS", an "SMS
    // by HTTP" and an "SNPP" job as its methods ask and the contact allows; then one "Email" job
    // to all their addresses. Errors are logged, never raised.
    void FanOutContacts(const Alarm& alarm);

    // Owner thread, once per finished item.
    void OnWorkItemDone(WorkItemPool& pool, WorkItem& item);
    void OnPoolError(WorkItemPool& pool, int code, const std::string& text);

  private:
    // Within a handler: the error being handled, logged and shown under "Creating thread error.".
    void ShowCreatingError();
    void Dispatch(const ConfigurationSnapshot& configuration, const AlarmJob& job);
    // The job as its delivery sends it: a new incident's page by mail, webhook or HTTP-SMS with
    // its link. The alarm list keeps the text without it, so that no token shows there.
    AlarmJob Linked(const AlarmJob& job) const;

    OwnerLoop& owner_;
    WorkItemPool& pool_;
    const DeliveryFactories& factories_;
    ConfigurationSource configuration_;
    IncidentLinks links_;
    std::shared_ptr<AlarmListFeed> list_;
};

}  // namespace trevalon
