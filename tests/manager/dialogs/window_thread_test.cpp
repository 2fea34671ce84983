/*
 * Opens the contacts, filtering, alarm options and scheduling dialogs in turn, makes one change in
 * each and saves it. Meanwhile an observer on the engine worker records the thread of every store
 * operation. Each dialog must show its "Loading…" label right after being shown and hide it once
 * it has settled, which proves the load runs off the window thread. The thread ids are shared with
 * the worker, so each access is under the mutex. The closing checks ask for at least eight
 * operations and none on the test's own thread, which is the window's thread.
 */
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "manager/dialogs/alarm_options_dialog.h"
#include "manager/dialogs/contacts_dialog.h"
#include "manager/dialogs/filtering_dialog.h"
#include "manager/dialogs/scheduling_dialog.h"
#include "tests/manager/dialogs/dialogs_settled.h"
#include "tests/manager/dialogs/manager_on_scratch_database.h"
#include "tests/support/engine_test_access.h"
#include "ui_alarm_options_dialog.h"
#include "ui_filtering_dialog.h"

namespace trevalon {
namespace {

// Contacts, Filtering, Alarm Options and Scheduling each load and save as the operator has them
// do, and not one store runs on the window's thread.
TEST(ConfigurationDialogs, NoStoreRunsOnTheWindowThread) {
    testing::ManagerOnScratchDatabase manager;
    ASSERT_NO_FATAL_FAILURE(manager.Start("window_thread"));
    SyslogEngine& engine = manager.Engine();
    MainWindow& window = manager.Window();
    std::mutex mutex;
    // A multiset keeps one entry per operation, even when all of them run on the same thread.
    std::multiset<std::thread::id> storeThreads;
    // The observer runs on whichever thread performs the store, hence the lock.
    EngineTestAccess::Worker(engine).SetOperationObserver([&] {
        std::lock_guard lock(mutex);
        storeThreads.insert(std::this_thread::get_id());
    });
    const auto open = [](ManagerDialog& dialog) {
        dialog.show();
        // Until the engine answers, the dialog says so.
        const QLabel* loading = nullptr;
        // Must run right after show and before settling, while the load is still pending; if
        // several labels match, the last one is kept.
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            loading = label->text() == QString::fromUtf8("Loading\u2026") ? label : loading;
        }
        ASSERT_NE(loading, nullptr);
        EXPECT_TRUE(dialog.Busy());
        EXPECT_TRUE(loading->isVisible());
        ASSERT_TRUE(testing::DialogsSettled());
        EXPECT_FALSE(loading->isVisible());
        dialog.activateWindow();
        ASSERT_TRUE(testing::ProcessUntil([&] { return dialog.isActiveWindow(); }));
    };
    const auto save = [](QStatusBar& status, QAbstractButton& button, const QString& said) {
        // The button may be disabled until the load ends or a change is seen, so the test waits
        // before clicking.
        ASSERT_TRUE(testing::ProcessUntil([&] { return button.isEnabled(); }));
        QTest::mouseClick(&button, Qt::LeftButton);
        ASSERT_TRUE(testing::DialogsSettled());
        EXPECT_EQ(status.currentMessage(), said);
    };

    auto* contacts = new ContactsDialog(window, engine);
    ASSERT_NO_FATAL_FAILURE(open(*contacts));
    contacts->Field(0).setText("Ann");
    contacts->Field(2).setText("ann@example.com");
    save(contacts->Status(), contacts->SaveButton(), "New contact person has been saved.");
    contacts->close();

    auto* filtering = new FilteringDialog(window, engine, [](const std::string&) {
        return platform::PingResult{platform::PingOutcome::kReply, {}};
    });
    ASSERT_NO_FATAL_FAILURE(open(*filtering));
    Ui::FilteringDialog& rule = filtering->Form();
    rule.source->setText("10.0.0.1");
    for (QListWidget* list : {rule.facilities, rule.severities, rule.methods}) {
        list->item(4)->setCheckState(Qt::Checked);
    }
    QTest::mouseClick(rule.save, Qt::LeftButton);
    ASSERT_TRUE(testing::ProcessUntil([&] { return !filtering->Pinging(); }));
    ASSERT_TRUE(testing::DialogsSettled());
    EXPECT_EQ(filtering->Status().currentMessage(), "New filter rule has been saved.");
    filtering->close();

    auto* methods = new AlarmOptionsDialog(window, engine);
    ASSERT_NO_FATAL_FAILURE(open(*methods));
    // A real change wakes Apply; a disabled page is saved unchecked.
    methods->Form().snppPort->setText("7778");
    save(methods->Status(), *methods->Form().apply, "Option settings saved.");
    methods->close();

    auto* schedule = new SchedulingDialog(window, engine);
    ASSERT_NO_FATAL_FAILURE(open(*schedule));
    QTest::mouseClick(&schedule->DaySwitch(0), Qt::LeftButton);
    save(schedule->Status(), schedule->ApplyButton(),
         "The new scheduling has been saved and will be effective now.");

    // Locks because the worker may still be touching the set.
    std::lock_guard lock(mutex);
    // At least each dialog's load and save.
    EXPECT_GE(storeThreads.size(), 8u);
    EXPECT_EQ(storeThreads.count(std::this_thread::get_id()), 0u);
}

}  // namespace
}  // namespace trevalon
