/*
 * Feeds alarm rows and error texts to the observer on the owner loop. AddRow and Show may run on
 * any thread; they post their work holding a shared pointer to the feed, which keeps it alive
 * until the task runs. Finished runs on the owner thread. An item can finish before its posted row
 * is added, so ExpectRow marks items while rows are wanted. A result that arrives before its row
 * is held back and delivered right after the row is added.
 */
#include "engine/alarms/alarm_list_feed.h"

#include <exception>
#include <utility>

#include "foundation/catalogue.h"
#include "foundation/diagnostic_log.h"

namespace trevalon {

AlarmListFeed::AlarmListFeed(OwnerLoop& owner, EngineObserver* observer)
    : owner_(owner), observer_(observer) {}

void AlarmListFeed::ExpectRow(DeliveryWorkItem& item) const {
    item.rowAnnounced_ = WantsRows();
}

void AlarmListFeed::AddRow(std::int32_t id, std::string timeStamp, std::string text,
                           std::string method, std::string recipients, std::string ruleName) {
    if (!WantsRows()) {
        return;
    }
    owner_.Post([feed = shared_from_this(), id, timeStamp = std::move(timeStamp),
                 text = std::move(text), method = std::move(method),
                 recipients = std::move(recipients), ruleName = std::move(ruleName)] {
        feed->AddRowHere(id, timeStamp, text, method, recipients, ruleName);
    });
}

void AlarmListFeed::AddRowHere(std::int32_t id, const std::string& timeStamp,
                               const std::string& text, const std::string& method,
                               const std::string& recipients, const std::string& ruleName) {
    try {
        observer_->AlarmQueued(id, timeStamp, text, method, recipients, ruleName);
    } catch (const std::exception& error) {
        const std::string line = WithErrorText(catalogue::kPlaceManagerDispatch, error.what());
        WriteDiagnostic(line, kLevelError);
        ShowHere(line);
    } catch (...) {
        const std::string line = WithErrorText(catalogue::kPlaceManagerDispatch, {});
        WriteDiagnostic(line, kLevelError);
        ShowHere(line);
    }
    // With no result waiting, the id is remembered so that Finished can tell the row already
    // exists.
    const auto held = heldBack_.find(id);
    if (held == heldBack_.end()) {
        rowsAdded_.insert(id);
        return;
    }
    const std::string resultText = std::move(held->second);
    heldBack_.erase(held);
    try {
        observer_->AlarmFinished(id, resultText);
    } catch (...) {
        WriteDiagnostic(catalogue::kReceivingThreadError, kLevelError);
    }
}

void AlarmListFeed::Finished(const DeliveryWorkItem& item, std::string resultText) {
    // For announced item 7 finishing before its row, erase returns 0 and the result waits in
    // heldBack_ until AddRowHere sends it. If the row came first, erase removes 7 and the result
    // goes straight through. Unannounced items skip this bookkeeping.
    if (item.rowAnnounced_ && rowsAdded_.erase(item.ID()) == 0) {
        heldBack_.emplace(item.ID(), std::move(resultText));
        return;
    }
    if (observer_ != nullptr) {
        observer_->AlarmFinished(item.ID(), resultText);
    }
}

void AlarmListFeed::Show(std::string text) {
    if (observer_ != nullptr) {
        // Without an observer the text is dropped; callers have already logged it.
        owner_.Post([feed = shared_from_this(), text = std::move(text)] { feed->ShowHere(text); });
    }
}

void AlarmListFeed::ShowHere(const std::string& text) {
    try {
        observer_->ErrorCaught(text);
    } catch (...) {
        // The error is in the log already; a dialog that cannot be shown changes nothing.
    }
}

}  // namespace trevalon
