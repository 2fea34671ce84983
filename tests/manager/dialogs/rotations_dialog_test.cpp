#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "manager/dialogs/rotations_dialog.h"
#include "manager/main_window/main_window.h"
#include "manager/program/dialog_menu.h"
#include "tests/manager/dialogs/dialogs_settled.h"
#include "tests/manager/dialogs/manager_on_scratch_database.h"
#include "tests/manager/gui_test_support.h"
#include "tests/support/fixed_clock.h"

namespace trevalon {
namespace {

// Keys to the widget that has the focus, as a person types them. A button's mnemonic clicks it
// a moment later, as it shows itself pressed first.
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

void Type(const char* text) {
    QTest::keyClicks(QApplication::focusWidget(), text);
}

// A weekly rotation of three people typed by keys, one moved up and one removed, with an
// override: the dialog tells who is on call by the engine's clock, Enter stores it all, and when
// it opens anew Escape leaves a deletion unsaved; a deletion stored by Enter clears the rotation
// from the step that named it.
TEST(RotationsDialog, RotationMadeByKeysShowsWhoIsOnCallAndIsStored) {
    // A Wednesday noon.
    testing::FixedClock clock(LocalTime{2026, 3, 4, 12, 0, 0, 3});
    testing::ManagerOnScratchDatabase manager;
    ASSERT_NO_FATAL_FAILURE(manager.Start("rotations_dialog", [](DatabaseConnection& table) {
        table.Execute(
            "insert into contact_person (name,email) values (\"Ann\",\"ann@example.com\"),"
            "(\"Ben\",\"ben@example.com\"),(\"Cid\",\"cid@example.com\")");
    }));
    MainWindow& window = manager.Window();
    WireDialogs(window, manager.Engine());
    auto* dialog = testing::OpenDialog<RotationsDialog>(window, "Rotations");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(testing::DialogsSettled());
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    EXPECT_FALSE(dialog->Name().isEnabled());

    Press(Qt::Key_N, Qt::AltModifier);
    ASSERT_TRUE(testing::ProcessUntil([&] { return dialog->Name().hasFocus(); }));
    Type("Night desk");
    // Ann, Ben and Cid in turn; Cid moved before Ben, and Ben removed.
    for (int person = 0; person < 3; ++person) {
        Press(Qt::Key_P, Qt::AltModifier);
        for (int down = 0; down < person; ++down) {
            Press(Qt::Key_Down);
        }
        Press(Qt::Key_A, Qt::AltModifier);
        ASSERT_TRUE(testing::ProcessUntil([&] { return dialog->Members().count() == person + 1; }));
    }
    Press(Qt::Key_U, Qt::AltModifier);
    ASSERT_TRUE(testing::ProcessUntil([&] { return dialog->Members().currentRow() == 1; }));
    Press(Qt::Key_Down);
    Press(Qt::Key_R, Qt::AltModifier);
    ASSERT_TRUE(testing::ProcessUntil([&] { return dialog->Members().count() == 2; }));
    EXPECT_EQ(dialog->Members().item(1)->text(), "Cid");

    // Weekly from Monday 09:00: Ann's turn now, Cid's next Monday.
    Press(Qt::Key_H, Qt::AltModifier);
    Type("202603020900");
    EXPECT_EQ(dialog->OnCallNow().text(), "On call now: Ann; next: Cid from 2026-03-09 09:00");
    // Ben stands in from 10:00 until 14:00 today.
    Press(Qt::Key_T, Qt::AltModifier);
    Press(Qt::Key_Down);
    Press(Qt::Key_F, Qt::AltModifier);
    Type("202603041000");
    Press(Qt::Key_L, Qt::AltModifier);
    Type("202603041400");
    Press(Qt::Key_V, Qt::AltModifier);
    ASSERT_TRUE(testing::ProcessUntil([&] { return dialog->Overrides().count() == 1; }));
    EXPECT_EQ(dialog->Overrides().item(0)->text(),
              "Ben from 2026-03-04 10:00 until 2026-03-04 14:00");
    EXPECT_EQ(dialog->OnCallNow().text(), "On call now: Ben; next: Cid from 2026-03-09 09:00");
    testing::SaveScreenshot(*dialog, "rotations_dialog");
    Press(Qt::Key_Return);
    ASSERT_TRUE(testing::DialogsSettled());
    EXPECT_FALSE(dialog->isVisible());

    DatabaseConnection& table = manager.Table();
    const QueryResult rotation = table.Query(
        "select concat(name,\"|\",members,\"|\",start,\"|\",period_days) as rotation from "
        "rotation");
    ASSERT_EQ(rotation.RowCount(), 1u);
    EXPECT_EQ(rotation.Text(0, "rotation"), "Night desk|1,3|2026-03-02 09:00:00|7");
    const QueryResult override = table.Query(
        "select concat(person_id,\"|\",from_time,\"|\",to_time) as override from "
        "rotation_override");
    ASSERT_EQ(override.RowCount(), 1u);
    EXPECT_EQ(override.Text(0, "override"), "2|2026-03-04 10:00:00|2026-03-04 14:00:00");

    window.Menus().rotations->trigger();
    ASSERT_TRUE(testing::DialogsSettled());
    ASSERT_EQ(dialog->Rotations().count(), 1);
    EXPECT_EQ(dialog->Name().text(), "Night desk");
    EXPECT_EQ(dialog->OnCallNow().text(), "On call now: Ben; next: Cid from 2026-03-09 09:00");
    Press(Qt::Key_D, Qt::AltModifier);
    ASSERT_TRUE(testing::ProcessUntil([&] { return dialog->Rotations().count() == 0; }));
    Press(Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_TRUE(testing::DialogsSettled());
    EXPECT_EQ(table.Query("select count(*) as n from rotation").Integer(0, "n"), 1);

    table.Execute(
        "insert into escalation_step (policy_id,step_no,rotation_id,methods) values "
        "(1,0,1,\"Email\")");
    window.Menus().rotations->trigger();
    ASSERT_TRUE(testing::DialogsSettled());
    Press(Qt::Key_D, Qt::AltModifier);
    ASSERT_TRUE(testing::ProcessUntil([&] { return dialog->Rotations().count() == 0; }));
    Press(Qt::Key_Return);
    ASSERT_TRUE(testing::DialogsSettled());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(table.Query("select count(*) as n from rotation").Integer(0, "n"), 0);
    EXPECT_EQ(table.Query("select rotation_id from escalation_step").Integer(0, "rotation_id"), 0);
}

}  // namespace
}  // namespace trevalon
