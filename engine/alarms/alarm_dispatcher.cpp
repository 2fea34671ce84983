/*
 * Turns alarm jobs into pooled delivery work items and handles those items when they come back.
 * DispatchAlarm and FanOutContacts take a configuration snapshot and pass it to Dispatch. Dispatch
 * finds the method's factory, adds any incident link through Linked, marks the item for the alarm
 * list feed before queuing it, and adds the list row once the pool has given the item its id.
 * OnWorkItemDone, on the owner thread, logs failures, records the delivery tally and hands the
 * result text to the feed. Errors at each step are logged and shown rather than raised.
 */
#include "engine/alarms/alarm_dispatcher.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "engine/http/url_authority.h"
#include "foundation/catalogue.h"
#include "foundation/delivery_tally.h"
#include "foundation/diagnostic_log.h"
#include "foundation/text_trimming.h"

namespace trevalon {
namespace {

// Shown as the result only when the item failed without completing.
constexpr std::string_view kErrorStatus = "Error";

// The alarm list shows the forward, trap and webhook target instead of the job's recipient; of a
// webhook only its URL's host and port, as written: the rest often holds a secret.
std::string ShownRecipient(AlarmMethodKind method, const AlarmMethodSettings& settings,
                           const AlarmJob& job) {
    switch (method) {
        case AlarmMethodKind::kSysLog:
        case AlarmMethodKind::kSnmp:
            return settings.ip;
        case AlarmMethodKind::kWebhook:
            return std::string(UrlAuthorityOf(settings.ip).hostAndPort);
        default:
            return job.recipient;
    }
}

// Mail and HTTP-SMS go to a known recipient; a webhook's reader is not known, so it stands for
// them.
std::string LinkRecipient(const AlarmJob& job) {
    switch (job.method) {
        case AlarmMethodKind::kEmail:
        case AlarmMethodKind::kSmsByHttp:
            return job.recipient;
        // A webhook's link is signed for the method's type name. Methods returning empty here get
        // no link.
        case AlarmMethodKind::kWebhook:
            return std::string(AlarmMethodType(job.method));
        default:
            return {};
    }
}

AlarmJob ContactJob(AlarmMethodKind method, const Alarm& alarm, const std::string& recipient) {
    AlarmJob job;
    job.method = method;
    job.timeStamp = alarm.timeStamp;
    job.text = alarm.text;
    job.recipient = recipient;
    job.ruleName = alarm.ruleName;
    job.openedIncident = alarm.openedIncident;
    return job;
}

// Rethrows the exception being handled, so this may be called only inside a catch block, as every
// caller here does. An exception not derived from std::exception gives empty text.
std::string CurrentErrorText() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return {};
    }
}

}  // namespace

// The first feed has no observer, so no rows are kept and no errors are shown until SetObserver
// replaces it.
AlarmDispatcher::AlarmDispatcher(OwnerLoop& owner, WorkItemPool& pool,
                                 const DeliveryFactories& factories,
                                 ConfigurationSource configuration)
    : owner_(owner),
      pool_(pool),
      factories_(factories),
      configuration_(std::move(configuration)),
      list_(std::make_shared<AlarmListFeed>(owner, nullptr)) {}

void AlarmDispatcher::SetObserver(EngineObserver* observer) {
    // Tasks already posted keep the old feed alive through their own shared pointers.
    list_ = std::make_shared<AlarmListFeed>(owner_, observer);
}

void AlarmDispatcher::InstallHandlers() {
    pool_.SetOnWorkItemDone(
        [this](WorkItemPool& pool, WorkItem& item) { OnWorkItemDone(pool, item); });
    pool_.SetOnPoolError([this](WorkItemPool& pool, int code, const std::string& text) {
        OnPoolError(pool, code, text);
    });
}

void AlarmDispatcher::ShowCreatingError() {
    const std::string line =
        WithErrorText(catalogue::kCreatingThreadError, TrimBlanks(CurrentErrorText()));
    WriteDiagnostic(line, kLevelError);
    list_->Show(line);
}

void AlarmDispatcher::DispatchAlarm(const AlarmJob& job) {
    std::shared_ptr<const ConfigurationSnapshot> configuration;
    // If the snapshot cannot be had, the failure is shown as a creation error and nothing is
    // dispatched.
    try {
        configuration = configuration_();
    } catch (...) {
        ShowCreatingError();
        return;
    }
    Dispatch(*configuration, job);
}

void AlarmDispatcher::FanOutContacts(const Alarm& alarm) {
    try {
        const std::shared_ptr<const ConfigurationSnapshot> snapshot = configuration_();
        const ConfigurationSnapshot& configuration = *snapshot;
        // Both the alarm's methods and the method's enable flag must allow it; Dispatch checks the
        // flag again.
        const auto wanted = [&](AlarmMethodKind method) {
            return alarm.methods.Has(method) && configuration.Method(method).enable;
        };
        const bool sms = wanted(AlarmMethodKind::kSms);
        const bool httpSms = wanted(AlarmMethodKind::kSmsByHttp);
        const bool snpp = wanted(AlarmMethodKind::kSnpp);
        std::string addresses;
        // SMS, HTTP-SMS and SNPP jobs are queued per contact as it is visited. Addresses are only
        // collected: two contacts with e-mails A and B give one later Email job to "A;B". The
        // generic lambda accepts both the recipients' element type and ContactEntry.
        const auto page = [&](const auto& contact) {
            if (!contact.email.empty()) {
                if (!addresses.empty()) {
                    addresses += ';';
                }
                addresses += contact.email;
            }
            if (sms && !contact.sms.empty()) {
                Dispatch(configuration, ContactJob(AlarmMethodKind::kSms, alarm, contact.sms));
            }
            if (httpSms && !contact.sms.empty()) {
                Dispatch(configuration,
                         ContactJob(AlarmMethodKind::kSmsByHttp, alarm, contact.sms));
            }
            if (snpp && !contact.pagerId.empty()) {
                Dispatch(configuration, ContactJob(AlarmMethodKind::kSnpp, alarm, contact.pagerId));
            }
        };
        // Recipients named by the alarm replace the rule's contacts entirely.
        if (alarm.recipients) {
            std::for_each(alarm.recipients->begin(), alarm.recipients->end(), page);
        } else {
            for (const ContactEntry& contact : configuration.contacts) {
                if (contact.ruleId == alarm.ruleId) {
                    page(contact);
                }
            }
        }
        if (wanted(AlarmMethodKind::kEmail) && !addresses.empty()) {
            Dispatch(configuration, ContactJob(AlarmMethodKind::kEmail, alarm, addresses));
        }
    } catch (...) {
        const std::string line = WithErrorText(catalogue::kPlaceContactFanOut, CurrentErrorText());
        WriteDiagnostic(line, kLevelError);
        list_->Show(line);
    }
}

void AlarmDispatcher::Dispatch(const ConfigurationSnapshot& configuration, const AlarmJob& job) {
    const AlarmMethodSettings& settings = configuration.Method(job.method);
    if (!settings.enable) {
        return;
    }
    const std::string method(AlarmMethodType(job.method));
    std::int32_t id = 0;
    try {
        const DeliveryFactory* factory = factories_.Find(job.method);
        if (factory == nullptr) {
            throw std::runtime_error("No delivery is registered for method " + method);
        }
        std::unique_ptr<DeliveryWorkItem> item = (*factory)(Linked(job), settings, configuration);
        if (item == nullptr) {
            throw std::runtime_error("The delivery of method " + method + " built no item");
        }
        // The mark must be set before queuing: once queued, the item may finish on the pool before
        // AddRow's posted row appears, and the mark lets Finished hold the result back until it
        // does.
        list_->ExpectRow(*item);
        id = pool_.QueueWorkItem(std::move(item));
    } catch (...) {
        ShowCreatingError();
        return;
    }
    // The item is already queued, so a failure to add its row is only logged; the delivery still
    // runs.
    try {
        list_->AddRow(id, job.timeStamp, job.text, method,
                      ShownRecipient(job.method, settings, job), job.ruleName);
    } catch (...) {
        const std::string line =
            WithErrorText(catalogue::kPlaceManagerDispatch, CurrentErrorText());
        WriteDiagnostic(line, kLevelError);
    }
}

// The job comes back unchanged when no incident was opened, no link source is set, or the method
// takes no link. Otherwise link L is appended after a space, so "T" becomes "T L". The list row
// still uses the unlinked text.
AlarmJob AlarmDispatcher::Linked(const AlarmJob& job) const {
    const std::string recipient = LinkRecipient(job);
    if (job.openedIncident == 0 || !links_ || recipient.empty()) {
        return job;
    }
    AlarmJob linked = job;
    if (const std::string link = links_(job.openedIncident, recipient); !link.empty()) {
        linked.text += " " + link;
    }
    return linked;
}

void AlarmDispatcher::OnWorkItemDone(WorkItemPool&, WorkItem& item) {
    // Items that are not deliveries are ignored.
    auto* delivery = dynamic_cast<DeliveryWorkItem*>(&item);
    if (delivery == nullptr) {
        return;
    }
    try {
        const bool completed = item.Status() == WorkItemStatus::Completed;
        const bool kept = item.Status() == WorkItemStatus::Rejected && delivery->KeptAfterRefusal();
        // A rejected item that is kept after refusal never counts as failed. Any other item fails
        // if it did not complete, or if it completed but its delivery did not succeed.
        const bool failed = !kept && (!completed || !delivery->Succeeded());
        // An empty line is a repeat its item counts instead of writing.
        if (const std::string line = failed ? delivery->FailureLine() : std::string();
            !line.empty()) {
            WriteDiagnostic(line, kLevelError);
        }
        // Only alarm deliveries are tallied and reported to the list; other kinds are only logged.
        // The tally takes the seconds since the item started waiting.
        if (delivery->Kind() == DeliveryKind::kAlarm) {
            Deliveries().Record(delivery->MethodName(), !failed,
                                std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                                              delivery->WaitingSince())
                                    .count());
            // "Error" only for an item that never completed; a completed but failed delivery shows
            // its own result text.
            list_->Finished(*delivery, failed && !completed ? std::string(kErrorStatus)
                                                            : delivery->ResultText());
        }
    } catch (...) {
        WriteDiagnostic(catalogue::kReceivingThreadError, kLevelError);
    }
    // In its own try block, so the texts are released even when reporting threw.
    try {
        delivery->ReleaseTexts();
    } catch (...) {
        WriteDiagnostic(catalogue::kFreeingThreadError, kLevelError);
    }
}

void AlarmDispatcher::OnPoolError(WorkItemPool&, int, const std::string& text) {
    WriteDiagnostic(WithErrorText(catalogue::kAlarmingThreadError, text), kLevelError);
}

}  // namespace trevalon
