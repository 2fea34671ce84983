/*
 * Opens the self-alarms dialog from the filtering dialog by its mnemonic and sets it with keys
 * alone. It then checks the self_alarm and self_alarm_paging rows written on Enter, and that
 * Escape stores nothing. Press sends each key to whatever widget holds the focus, so every step
 * relies on the step before having moved the focus. Mnemonics act a moment later, so each one is
 * followed by ProcessUntil. The dialog is held in a QPointer, whose turning null shows that the
 * dialog has closed and been deleted.
 */
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPointer>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "manager/dialogs/filtering_dialog.h"
#include "manager/dialogs/self_alarms_dialog.h"
#include "manager/main_window/main_window.h"
#include "manager/program/dialog_menu.h"
#include "tests/manager/dialogs/dialogs_settled.h"
#include "tests/manager/dialogs/manager_on_scratch_database.h"
#include "tests/manager/gui_test_support.h"

namespace trevalon {
namespace {

// Sends the key to the focus widget at this moment, not to a fixed widget, as a person's keyboard
// would.
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

// "Trevalon itself…" of Filtering Options, by its mnemonic (which clicks a moment later), once it
// shows what is stored.
SelfAlarmsDialog* OpenItself(FilteringDialog& filtering) {
    // Activates the filtering dialog so that Alt+F reaches it and not the window the previous
    // dialog left active.
    filtering.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&filtering));
    Press(Qt::Key_F, Qt::AltModifier);
    SelfAlarmsDialog* opened = nullptr;
    // Searches the top-level widgets, because the opened dialog is a window of its own. It uses
    // EXPECT here, since gtest's ASSERT cannot be used in a function that returns a value; a miss
    // returns null, which the caller asserts against.
    EXPECT_TRUE(testing::ProcessUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = dynamic_cast<SelfAlarmsDialog*>(widget);
                dialog && dialog->isVisible()) {
                opened = dialog;
            }
        }
        return opened != nullptr;
    }));
    EXPECT_TRUE(testing::DialogsSettled());
    if (opened != nullptr) {
        opened->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(opened));
    }
    return opened;
}

// Two conditions, a method and a person and a group chosen by keys alone are stored by Enter and
// shown again when the dialog opens anew; Escape leaves a change unsaved.
TEST(SelfAlarmsDialog, ConditionsAndWhomTheyPageChosenByKeysAreStoredAndEscapeCancels) {
    testing::ManagerOnScratchDatabase manager;
    // One person and one group make the two top-level contact items checked below.
    ASSERT_NO_FATAL_FAILURE(manager.Start("self_alarms_dialog", [](DatabaseConnection& table) {
        table.Execute(
            "insert into contact_person (name,email) values (\"Ann\",\"ann@example.com\")");
        table.Execute("insert into contact_group (name) values (\"Ops\")");
    }));
    MainWindow& window = manager.Window();
    WireDialogs(window, manager.Engine());
    auto* filtering = testing::OpenDialog<FilteringDialog>(window, "Filtering");
    ASSERT_NE(filtering, nullptr);
    ASSERT_TRUE(testing::DialogsSettled());
    QPointer<SelfAlarmsDialog> dialog = OpenItself(*filtering);
    ASSERT_FALSE(dialog.isNull());
    // Before any change, the database alarm is off with a limit of 60.
    EXPECT_FALSE(dialog->Enabled(SelfAlarmKind::kDatabase).isChecked());
    EXPECT_EQ(dialog->Limit(SelfAlarmKind::kDatabase).value(), 60);
    ASSERT_EQ(dialog->Contacts().topLevelItemCount(), 2);

    Press(Qt::Key_D, Qt::AltModifier);
    ASSERT_TRUE(testing::ProcessUntil(
        [&] { return dialog->Enabled(SelfAlarmKind::kDatabase).isChecked(); }));
    // Tab moves from the box to its limit; the stored 90 shows the typed digits replaced the 60.
    Press(Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), "90");
    Press(Qt::Key_E, Qt::AltModifier);
    ASSERT_TRUE(testing::ProcessUntil(
        [&] { return dialog->Enabled(SelfAlarmKind::kCertificate).isChecked(); }));
    Press(Qt::Key_O, Qt::AltModifier);
    ASSERT_TRUE(testing::ProcessUntil([&] { return dialog->Methods().hasFocus(); }));
    // Home, Down and Space tick the second method, which the paging row stores as Email.
    Press(Qt::Key_Home);
    Press(Qt::Key_Down);
    Press(Qt::Key_Space);
    Press(Qt::Key_C, Qt::AltModifier);
    ASSERT_TRUE(testing::ProcessUntil([&] { return dialog->Contacts().hasFocus(); }));
    // Ticks the first item, moves down and ticks the second, so both the person and the group are
    // stored.
    Press(Qt::Key_Home);
    Press(Qt::Key_Space);
    Press(Qt::Key_Down);
    Press(Qt::Key_Space);
    testing::SaveScreenshot(*dialog, "self_alarms_dialog");
    // Return accepts the dialog; it is done once the QPointer turns null.
    Press(Qt::Key_Return);
    ASSERT_TRUE(testing::ProcessUntil([&] { return dialog.isNull(); }));
    ASSERT_TRUE(testing::DialogsSettled());

    DatabaseConnection& table = manager.Table();
    // Each kind is one entry, ordered by kind. Only Certificate and Database are enabled, with
    // Database at the typed 90.
    const QueryResult stored = table.Query(
        "select group_concat(concat(kind,\"|\",enabled,\"|\",threshold) order by kind) as c from "
        "self_alarm");
    EXPECT_EQ(stored.Text(0, "c"),
              "Certificate|1|14,Cluster|0|10,Database|1|90,Disk|0|10,Drops|0|1,Method|0|5,Spool|0|"
              "80");
    const QueryResult paging = table.Query(
        "select concat(methods,\"|\",contacts,\"|\",contact_groups) as p from self_alarm_paging");
    ASSERT_EQ(paging.RowCount(), 1u);
    EXPECT_EQ(paging.Text(0, "p"), "Email|1|1");

    dialog = OpenItself(*filtering);
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->Enabled(SelfAlarmKind::kDatabase).isChecked());
    EXPECT_EQ(dialog->Limit(SelfAlarmKind::kDatabase).value(), 90);
    // The second contact item is ticked again from the stored paging row.
    EXPECT_EQ(dialog->Contacts().topLevelItem(1)->checkState(0), Qt::Checked);
    Press(Qt::Key_D, Qt::AltModifier);
    ASSERT_TRUE(testing::ProcessUntil(
        [&] { return !dialog->Enabled(SelfAlarmKind::kDatabase).isChecked(); }));
    // Escape closes the dialog after the database box was unticked, and the table still holds it
    // as enabled.
    Press(Qt::Key_Escape);
    ASSERT_TRUE(testing::ProcessUntil([&] { return dialog.isNull(); }));
    ASSERT_TRUE(testing::DialogsSettled());
    EXPECT_EQ(
        table.Query("select enabled from self_alarm where kind=\"Database\"").Integer(0, "enabled"),
        1);
}

}  // namespace
}  // namespace trevalon
