/*
 * Routes the engine's notifications. An accepted message is turned into row text at once and
 * parked in the bounded hand-over until Drain moves it into the message list on the window's
 * thread. Alarm events go straight into the alarm list, and the remaining events go to whichever
 * window hooks were given.
 */
#include "manager/live_lists/live_list_feed.h"

namespace trevalon {

LiveListFeed::LiveListFeed(LiveMessageModel& messages, AlarmListModel& alarms, WindowHooks hooks)
    : messages_(messages), alarms_(alarms), hooks_(std::move(hooks)), waiting_(kLiveListCeiling) {}

void LiveListFeed::SetShowLogItem(int showLogItem) {
    // One cap for the hand-over and both lists, so no more messages wait than the list could show.
    const std::size_t cap = LiveListCap(showLogItem);
    waiting_.SetCapacity(cap);
    messages_.SetCap(cap);
    alarms_.SetCap(cap);
}

void LiveListFeed::Drain() {
    messages_.AddOnTop(waiting_.TakeAll());
}

void LiveListFeed::MessageAccepted(const SyslogRecord& record) {
    // The row is built on the calling thread, so only ready strings cross to the window.
    waiting_.Put(LiveMessageModel::RowOf(record));
}

void LiveListFeed::AlarmQueued(std::int32_t id, const std::string& timeStamp,
                               const std::string& text, const std::string& method,
                               const std::string& recipients, const std::string& ruleName) {
    alarms_.AddAlarmRow(id, timeStamp, text, method, recipients, ruleName);
}

void LiveListFeed::AlarmFinished(std::int32_t id, const std::string& resultText) {
    alarms_.AlarmFinished(id, resultText);
}

void LiveListFeed::ReceptionSwitched(const ReceptionState& state) {
    // A hook left empty turns its event into nothing; the same holds for the three below.
    if (hooks_.receptionSwitched) {
        hooks_.receptionSwitched(state);
    }
}

void LiveListFeed::StartUpProgress(const std::string& step) {
    if (hooks_.startUpProgress) {
        hooks_.startUpProgress(step);
    }
}

void LiveListFeed::SettingsPublished() {
    if (hooks_.settingsPublished) {
        hooks_.settingsPublished();
    }
}

void LiveListFeed::ErrorCaught(const std::string& text) {
    if (hooks_.showError) {
        hooks_.showError(text);
    }
}

}  // namespace trevalon
