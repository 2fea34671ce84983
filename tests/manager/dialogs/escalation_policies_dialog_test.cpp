/*
 * Drives the escalation policies dialog by keys alone, on a scratch database seeded with contacts,
 * a group or a rotation. It then checks the escalation_policy and escalation_step rows and what
 * the same dialog shows when it is reopened from its menu. Each test starts a
 * ManagerOnScratchDatabase, wires the dialogs to the window, opens the dialog and waits until it
 * is active, because every key goes to whichever widget holds the application's focus. Mnemonic
 * buttons act a moment later, so each one is followed by a ProcessUntil wait on its visible
 * effect.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include "manager/dialogs/escalation_policies_dialog.h"
#include "manager/main_window/main_window.h"
#include "manager/program/dialog_menu.h"
#include "tests/manager/dialogs/dialogs_settled.h"
#include "tests/manager/dialogs/manager_on_scratch_database.h"
#include "tests/manager/gui_test_support.h"

namespace trevalon {
namespace {

// Keys to the widget that has the focus, as a person types them. A button's mnemonic clicks it
// a moment later, as it shows itself pressed first.
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The target is taken fresh on every press, so focus that a mnemonic moved is followed without
    // naming widgets; this only works once the dialog is the active window.
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

// A policy of two steps made by keys alone, moved into order and stored by Enter, is shown again
// when the dialog opens anew; Escape leaves a deletion unsaved.
TEST(EscalationPoliciesDialog, PolicyMadeByKeysIsStoredAndEscapeCancels) {
    testing::ManagerOnScratchDatabase manager;
    // The seeding runs before the schedule is armed, so the engine loads these rows at start. The
    // stored steps below show Ann as contact 1 and Ops as group 1.
    ASSERT_NO_FATAL_FAILURE(manager.Start("escalation_dialog", [](DatabaseConnection& table) {
        for (const char* statement :
             {"insert into contact_person (name,email) values (\"Ann\",\"ann@example.com\")",
              "insert into contact_person (name,sms) values (\"Ben\",\"4711\")",
              "insert into contact_group (name) values (\"Ops\")"}) {
            table.Execute(statement);
        }
    }));
    MainWindow& window = manager.Window();
    WireDialogs(window, manager.Engine());
    auto* dialog = testing::OpenDialog<EscalationPoliciesDialog>(window, "Escalation Policies");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(testing::DialogsSettled());
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    // Ann and Ben are listed as contacts, and Ops is not among them. The name field stays disabled
    // until a new policy exists.
    EXPECT_EQ(dialog->Contacts().count(), 2);
    EXPECT_FALSE(dialog->Name().isEnabled());

    Press(Qt::Key_N, Qt::AltModifier);
    // Waiting for focus matters here, since the typed name would otherwise land on whatever held
    // focus before the deferred click.
    ASSERT_TRUE(testing::ProcessUntil([&] { return dialog->Name().hasFocus(); }));
    QTest::keyClicks(QApplication::focusWidget(), "Night shift");
    Press(Qt::Key_C, Qt::AltModifier);
    Press(Qt::Key_Up);
    // Ann by e-mail, then 10 minutes.
    Press(Qt::Key_A, Qt::AltModifier);
    ASSERT_TRUE(testing::ProcessUntil([&] { return dialog->Contacts().hasFocus(); }));
    // Space checks the current row, the first contact, Ann.
    Press(Qt::Key_Space);
    Press(Qt::Key_H, Qt::AltModifier);
    // Five steps down take the wait from the 15 minutes a new step starts with to 10, as the
    // stored row for Ann shows.
    for (int down = 0; down < 5; ++down) {
        Press(Qt::Key_Down);
    }
    // Ops by e-mail and SNPP, moved up to page first.
    Press(Qt::Key_A, Qt::AltModifier);
    // The second step is added before the group is picked, so Ops and SNPP go to step two until it
    // is moved up.
    ASSERT_TRUE(testing::ProcessUntil([&] { return dialog->Steps().count() == 2; }));
    Press(Qt::Key_G, Qt::AltModifier);
    Press(Qt::Key_Home);
    Press(Qt::Key_Space);
    Press(Qt::Key_P, Qt::AltModifier);
    // Method 3 is SNPP. Email is not checked by a key yet is stored for both steps.
    ASSERT_TRUE(testing::ProcessUntil([&] { return dialog->Method(3).isChecked(); }));
    Press(Qt::Key_U, Qt::AltModifier);
    ASSERT_TRUE(testing::ProcessUntil([&] { return dialog->Steps().currentRow() == 0; }));
    // Steps are shown numbered from 1, while step_no below is stored from 0.
    EXPECT_EQ(dialog->Steps().item(0)->text(), "1. Page Ops by Email, SNPP, then wait 15 minutes");
    EXPECT_EQ(dialog->Steps().item(1)->text(), "2. Page Ann by Email, then wait 10 minutes");
    testing::SaveScreenshot(*dialog, "escalation_policies_dialog");
    Press(Qt::Key_Return);
    // Enter accepts the dialog; the test waits for it to settle before reading the database.
    ASSERT_TRUE(testing::DialogsSettled());
    EXPECT_FALSE(dialog->isVisible());

    DatabaseConnection& table = manager.Table();
    const QueryResult policy = table.Query("select id,name,repeats from escalation_policy");
    ASSERT_EQ(policy.RowCount(), 1u);
    EXPECT_EQ(policy.Text(0, "name") + "|" + policy.Text(0, "repeats"), "Night shift|1");
    const QueryResult steps = table.Query(
        "select concat(step_no,\"|\",contacts,\"|\",contact_groups,\"|\",methods,\"|\","
        "wait_minutes) as step from escalation_step order by step_no");
    ASSERT_EQ(steps.RowCount(), 2u);
    // The fields are joined by "|". The group step has empty contacts and group 1, and the Ann
    // step has contact 1 and no groups.
    EXPECT_EQ(steps.Text(0, "step"), "0||1|Email,SNPP|15");
    EXPECT_EQ(steps.Text(1, "step"), "1|1||Email|10");

    // The same dialog object is shown again through its menu action, so the pointer stays valid
    // and now shows the stored policy.
    window.Menus().escalationPolicies->trigger();
    ASSERT_TRUE(testing::DialogsSettled());
    ASSERT_EQ(dialog->Policies().count(), 1);
    EXPECT_EQ(dialog->Name().text(), "Night shift");
    EXPECT_EQ(dialog->Repeats().value(), 1);
    ASSERT_EQ(dialog->Steps().count(), 2);
    EXPECT_EQ(dialog->Steps().item(1)->text(), "2. Page Ann by Email, then wait 10 minutes");
    Press(Qt::Key_D, Qt::AltModifier);
    // The deletion only empties the dialog's list; the Escape that follows leaves the stored row
    // in place, as the count of 1 confirms.
    ASSERT_TRUE(testing::ProcessUntil([&] { return dialog->Policies().count() == 0; }));
    Press(Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_TRUE(testing::DialogsSettled());
    EXPECT_EQ(table.Query("select count(*) as n from escalation_policy").Integer(0, "n"), 1);
}

// A step that pages whoever is on call in a rotation, picked by keys, is stored with its
// rotation and shown with it when the dialog opens anew.
TEST(EscalationPoliciesDialog, StepPagesTheRotationPickedByKeys) {
    // The rotation's members hold "1", Ann's id.
    testing::ManagerOnScratchDatabase manager;
    ASSERT_NO_FATAL_FAILURE(manager.Start("escalation_rotation", [](DatabaseConnection& table) {
        table.Execute("insert into contact_person (name,email) values (\"Ann\",\"a@example.com\")");
        table.Execute(
            "insert into rotation (name,members,start,period_days) values (\"Night desk\",\"1\","
            "\"2026-03-02 09:00:00\",7)");
    }));
    MainWindow& window = manager.Window();
    WireDialogs(window, manager.Engine());
    auto* dialog = testing::OpenDialog<EscalationPoliciesDialog>(window, "Escalation Policies");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(testing::DialogsSettled());
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    // "(none)" comes first, so one Down in the picker selects Night desk.
    EXPECT_EQ(dialog->RotationPicker().itemText(0), "(none)");

    Press(Qt::Key_N, Qt::AltModifier);
    ASSERT_TRUE(testing::ProcessUntil([&] { return dialog->Name().hasFocus(); }));
    QTest::keyClicks(QApplication::focusWidget(), "Nights");
    Press(Qt::Key_A, Qt::AltModifier);
    // A new step gets Email by default, as the expected text shows without any method key.
    ASSERT_TRUE(testing::ProcessUntil([&] { return dialog->Steps().count() == 1; }));
    Press(Qt::Key_L, Qt::AltModifier);
    Press(Qt::Key_Down);
    EXPECT_EQ(dialog->Steps().item(0)->text(),
              "1. Page whoever is on call in Night desk by Email, then wait 15 minutes");
    Press(Qt::Key_Return);
    ASSERT_TRUE(testing::DialogsSettled());
    EXPECT_FALSE(dialog->isVisible());
    // A rotation step stores no contacts and rotation 1, giving "|1".
    EXPECT_EQ(manager.Table()
                  .Query("select concat(contacts,\"|\",rotation_id) as step from escalation_step")
                  .Text(0, "step"),
              "|1");

    window.Menus().escalationPolicies->trigger();
    ASSERT_TRUE(testing::DialogsSettled());
    // Reopening shows the step's stored rotation in the picker.
    EXPECT_EQ(dialog->RotationPicker().currentText(), "Night desk");
    Press(Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
}

}  // namespace
}  // namespace trevalon
