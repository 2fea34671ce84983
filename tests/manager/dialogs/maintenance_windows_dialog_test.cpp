/*
 * Drives the maintenance windows dialog by keys alone on a scratch database holding one filtering
 * rule. It checks that saving without a name is refused with a message box, then stores a weekly
 * window on two days for one rule. The test then reads the stored row and the engine's published
 * maintenance configuration. Keys go to the dialog's own focus widget, and each deferred mnemonic
 * click is awaited through ProcessUntil.
 */
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include "manager/dialogs/maintenance_windows_dialog.h"
#include "manager/program/dialog_menu.h"
#include "tests/manager/dialogs/dialogs_settled.h"
#include "tests/manager/dialogs/manager_on_scratch_database.h"
#include "tests/manager/gui_test_support.h"

namespace trevalon {
namespace {

// Keys go to the focus widget inside this dialog, so a message box that has taken application
// focus does not receive them.
void Keys(QWidget& dialog, const QString& text) {
    QTest::keyClicks(dialog.focusWidget(), text);
}

void Key(QWidget& dialog, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(dialog.focusWidget(), key, modifiers);
}

// By keys alone from the Options menu: a weekly window for one rule on two nights, refused
// without a name, stored as typed, and Escape ends the dialog.
TEST(MaintenanceWindowsDialog, AWeeklyWindowTypedByKeysIsStored) {
    testing::ManagerOnScratchDatabase manager;
    ASSERT_NO_FATAL_FAILURE(manager.Start("maintenance_dialog", [](DatabaseConnection& table) {
        table.Execute(
            testing::InsertRuleForEveryMessage("filtering", "ip,name", "\"*\",\"links\""));
    }));
    MainWindow& window = manager.Window();
    WireDialogs(window, manager.Engine());
    window.show();
    auto* dialog = testing::OpenDialog<MaintenanceWindowsDialog>(window, "Maintenance Windows");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(testing::DialogsSettled());
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    ASSERT_EQ(dialog->Rules().count(), 2);

    // A button's key clicks it a moment later, as a click that shows.
    Key(*dialog, Qt::Key_V, Qt::AltModifier);
    // The refusal's box appears only after the deferred click, so the test polls for it as a child
    // of the dialog.
    ASSERT_TRUE(
        testing::ProcessUntil([&] { return dialog->findChild<QMessageBox*>() != nullptr; }));
    // A QPointer turns null when the box is destroyed, which is what the wait after Return checks.
    QPointer<QMessageBox> box = dialog->findChild<QMessageBox*>();
    EXPECT_EQ(box->text(), "Name is compulsory field.");
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(testing::ProcessUntil([&] { return box.isNull(); }));
    // After the modal box has gone the dialog is activated again, and focus is expected back on
    // the name field that was refused.
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    EXPECT_EQ(dialog->focusWidget(), &dialog->Name());

    Keys(*dialog, "switches at night");
    Key(*dialog, Qt::Key_S, Qt::AltModifier);
    Keys(*dialog, "sw*, 10.1.0.0/16");
    Key(*dialog, Qt::Key_R, Qt::AltModifier);
    // Home and then Down land on the second rule, and Space checks it; the stored rules field
    // reads "1".
    Key(*dialog, Qt::Key_Home);
    Key(*dialog, Qt::Key_Down);
    Key(*dialog, Qt::Key_Space);
    Key(*dialog, Qt::Key_W, Qt::AltModifier);
    ASSERT_TRUE(testing::ProcessUntil([&] { return dialog->Weekly().isChecked(); }));
    // Past the one-off span, which a weekly window leaves disabled, to Monday and on to Saturday.
    Key(*dialog, Qt::Key_Tab);
    Key(*dialog, Qt::Key_Space);
    for (int day = 0; day < 5; ++day) {
        Key(*dialog, Qt::Key_Tab);
    }
    Key(*dialog, Qt::Key_Space);
    Key(*dialog, Qt::Key_I, Qt::AltModifier);
    Keys(*dialog, "2330");
    Key(*dialog, Qt::Key_U, Qt::AltModifier);
    // Ctrl+A selects the field's existing text so that the typed 240 replaces it.
    Key(*dialog, Qt::Key_A, Qt::ControlModifier);
    Keys(*dialog, "240");
    testing::SaveScreenshot(*dialog, "maintenance_windows_dialog");
    Key(*dialog, Qt::Key_V, Qt::AltModifier);
    ASSERT_TRUE(testing::ProcessUntil([&] { return dialog->Windows().count() == 1; }));
    ASSERT_TRUE(testing::DialogsSettled());
    EXPECT_EQ(dialog->Status().currentMessage(), "New maintenance window has been saved.");
    ASSERT_EQ(dialog->Windows().count(), 1);
    EXPECT_EQ(dialog->Windows().item(0)->text(), "switches at night");

    const QueryResult stored = manager.Table().Query(
        "SELECT concat_ws(\"|\",name,sources,rules,recurrence,week_days,start_minute,"
        "duration_minutes) AS w FROM maintenance_window");
    ASSERT_EQ(stored.RowCount(), 1u);
    // The typed 2330 becomes start minute 1410, that is 23 × 60 + 30, and the duration is stored
    // as 240.
    EXPECT_EQ(stored.Text(0, "w"), "switches at night|sw*, 10.1.0.0/16|1|Weekly|66|1410|240");
    // The engine's configuration snapshot already holds the window after the save, without a
    // restart.
    ASSERT_EQ(manager.Engine().Configuration().Snapshot()->maintenance->Windows().size(), 1u);

    Key(*dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
}

}  // namespace
}  // namespace trevalon
