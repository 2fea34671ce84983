#include "engine/alarms/alarm_dispatcher.h"

#include <exception>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "engine/http/url_authority.h"
#include "foundation/catalogue.h"
#include "foundation/diagnostic_log.h"
#include "foundation/text_trimming.h"

namespace trevalon {
namespace {

constexpr std::string_view kErrorStatus = "Error";

// Method names are compared exactly, letter case included.
std::optional<AlarmMethod> MethodNamed(std::string_view name) {
    for (const AlarmMethod method : kAlarmMethods) {
        if (AlarmMethodType(method) == name) {
            return method;
        }
    }
    return std::nullopt;
}

// The alarm list shows the forward, trap and webhook target instead of the job's recipient; of a
// webhook only its URL's host and port, as written: the rest often holds a secret.
std::string ShownRecipient(AlarmMethod method, const AlarmMethodSettings& settings,
                           const AlarmJob& job) {
    switch (method) {
        case AlarmMethod::SysLog:
        case AlarmMethod::Snmp:
            return settings.ip;
        case AlarmMethod::Webhook:
            return std::string(UrlAuthorityOf(settings.ip).hostAndPort);
        default:
            return job.Recipient;
    }
}

AlarmJob ContactJob(AlarmMethod method, const std::string& timeStamp, const std::string& text,
                    const std::string& recipient, const std::string& ruleName) {
    AlarmJob job;
    job.Method = AlarmMethodType(method);
    job.TimeStamp = timeStamp;
    job.Text = text;
    job.Recipient = recipient;
    job.RuleName = ruleName;
    return job;
}

std::string RuleNameOf(const ConfigurationSnapshot& configuration, int ruleId) {
    for (const FilterRule& rule : configuration.Rules) {
        if (rule.id == ruleId) {
            return rule.name;
        }
    }
    return {};
}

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

AlarmDispatcher::AlarmDispatcher(OwnerLoop& owner, WorkItemPool& pool,
                                 const DeliveryFactories& factories,
                                 ConfigurationSource configuration)
    : owner_(owner),
      pool_(pool),
      factories_(factories),
      configuration_(std::move(configuration)),
      list_(std::make_shared<AlarmListFeed>(owner, nullptr)) {}

void AlarmDispatcher::SetObserver(EngineObserver* observer) {
    list_ = std::make_shared<AlarmListFeed>(owner_, observer);
}

void AlarmDispatcher::InstallHandlers() {
    pool_.SetOnWorkItemDone(
        [this](WorkItemPool& pool, WorkItem& item) { OnWorkItemDone(pool, item); });
    pool_.SetOnPoolError([this](WorkItemPool& pool, int code, const std::string& text) {
        OnPoolError(pool, code, text);
    });
}

void AlarmDispatcher::DispatchAlarm(const AlarmJob& job) {
    std::shared_ptr<const ConfigurationSnapshot> configuration;
    try {
        configuration = configuration_();
    } catch (...) {
        const std::string line =
            WithErrorText(catalogue::kCreatingThreadError, TrimBlanks(CurrentErrorText()));
        WriteDiagnostic(line, kLevelError);
        list_->Show(line);
        return;
    }
    Dispatch(*configuration, job);
}

void AlarmDispatcher::FanOutContacts(int ruleId, const std::string& timeStamp, bool snppWanted,
                                     bool httpSmsWanted, bool smppWanted, bool emailWanted,
                                     const std::string& text) {
    try {
        const std::shared_ptr<const ConfigurationSnapshot> snapshot = configuration_();
        const ConfigurationSnapshot& configuration = *snapshot;
        const bool sms = smppWanted && configuration.Method(AlarmMethod::Sms).enable;
        const bool httpSms = httpSmsWanted && configuration.Method(AlarmMethod::SmsByHttp).enable;
        const bool snpp = snppWanted && configuration.Method(AlarmMethod::Snpp).enable;
        const std::string ruleName = RuleNameOf(configuration, ruleId);
        std::string addresses;
        for (const ContactEntry& contact : configuration.Contacts) {
            if (contact.filtering_id != ruleId) {
                continue;
            }
            if (!contact.email.empty()) {
                if (!addresses.empty()) {
                    addresses += ';';
                }
                addresses += contact.email;
            }
            if (sms && !contact.sms.empty()) {
                Dispatch(configuration,
                         ContactJob(AlarmMethod::Sms, timeStamp, text, contact.sms, ruleName));
            }
            if (httpSms && !contact.sms.empty()) {
                Dispatch(configuration, ContactJob(AlarmMethod::SmsByHttp, timeStamp, text,
                                                   contact.sms, ruleName));
            }
            if (snpp && !contact.pager_id.empty()) {
                Dispatch(configuration, ContactJob(AlarmMethod::Snpp, timeStamp, text,
                                                   contact.pager_id, ruleName));
            }
        }
        if (emailWanted && configuration.Method(AlarmMethod::Email).enable && !addresses.empty()) {
            Dispatch(configuration,
                     ContactJob(AlarmMethod::Email, timeStamp, text, addresses, ruleName));
        }
    } catch (...) {
        const std::string line = WithErrorText(catalogue::kPlaceContactFanOut, CurrentErrorText());
        WriteDiagnostic(line, kLevelError);
        list_->Show(line);
    }
}

void AlarmDispatcher::Dispatch(const ConfigurationSnapshot& configuration, const AlarmJob& job) {
    const std::optional<AlarmMethod> method = MethodNamed(job.Method);
    if (!method || !configuration.Method(*method).enable) {
        return;
    }
    const AlarmMethodSettings& settings = configuration.Method(*method);
    std::int32_t id = 0;
    try {
        const DeliveryFactory* factory = factories_.Find(*method);
        if (factory == nullptr) {
            throw std::runtime_error("No delivery is registered for method " + job.Method);
        }
        std::unique_ptr<DeliveryWorkItem> item = (*factory)(job, settings, configuration);
        if (item == nullptr) {
            throw std::runtime_error("The delivery of method " + job.Method + " built no item");
        }
        list_->ExpectRow(*item);
        id = pool_.QueueWorkItem(std::move(item));
    } catch (...) {
        const std::string line =
            WithErrorText(catalogue::kCreatingThreadError, TrimBlanks(CurrentErrorText()));
        WriteDiagnostic(line, kLevelError);
        list_->Show(line);
        return;
    }
    try {
        list_->AddRow(id, job.TimeStamp, job.Text, job.Method,
                      ShownRecipient(*method, settings, job), job.RuleName);
    } catch (...) {
        const std::string line =
            WithErrorText(catalogue::kPlaceManagerDispatch, CurrentErrorText());
        WriteDiagnostic(line, kLevelError);
    }
}

void AlarmDispatcher::OnWorkItemDone(WorkItemPool&, WorkItem& item) {
    auto* delivery = dynamic_cast<DeliveryWorkItem*>(&item);
    if (delivery == nullptr) {
        return;
    }
    try {
        const bool completed = item.Status() == WorkItemStatus::Completed;
        const bool kept = item.Status() == WorkItemStatus::Rejected && delivery->KeptAfterRefusal();
        const bool failed = !kept && (!completed || !delivery->Succeeded());
        // An empty line is a repeat its item counts instead of writing.
        if (const std::string line = failed ? delivery->FailureLine() : std::string();
            !line.empty()) {
            WriteDiagnostic(line, kLevelError);
        }
        if (delivery->Kind() == DeliveryKind::kAlarm) {
            list_->Finished(*delivery, failed && !completed ? std::string(kErrorStatus)
                                                            : delivery->ResultText());
        }
    } catch (...) {
        WriteDiagnostic(catalogue::kReceivingThreadError, kLevelError);
    }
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
