/*
 * Drives the filtering dialog's watch and incident fields the way a person does, on a scratch
 * database, and checks each refusal's message and focus, the stored row, the rules list and the
 * form after reloading. TypeWatch and the tests' `type` lambdas clear the fields, click into one
 * and Tab on, so the typed values also depend on the form's tab order. Each `save` lambda clicks
 * Save, waits until the stubbed ping ends and the dialogs settle, and only then may a check read
 * the status, the message box or the table. TakeWatchBox removes each refusal's box, so the next
 * save's box is the only one. A rule must be saved before it can be reopened by double-click and
 * edited again.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include "engine/rules/message_patterns.h"
#include "manager/dialogs/filtering_dialog.h"
#include "manager/main_window/main_window.h"
#include "manager/main_window/qt_owner_loop.h"
#include "tests/engine/database/test_database_server.h"
#include "tests/manager/dialogs/dialogs_settled.h"
#include "tests/manager/dialogs/manager_on_scratch_database.h"
#include "tests/manager/gui_test_support.h"
#include "tests/support/engine_test_access.h"
#include "tests/support/temp_installation.h"
#include "ui_filtering_dialog.h"

namespace trevalon {
namespace {

using namespace std::chrono_literals;

// Returns the text of the dialog's message box, or an empty string when none is shown, so an
// expected refusal that never appeared fails the comparison instead of crashing.
QString TakeWatchBox(QWidget& dialog) {
    auto* box = dialog.findChild<QMessageBox*>();
    if (box == nullptr) {
        return QString();
    }
    const QString text = box->text();
    // Deleting the box is needed because findChild returns the first match: a box left behind
    // would be read again by the next case.
    delete box;
    return text;
}

// Types the three fields as a person does: a click into the first, Tab to the next.
void TypeWatch(QWidget& dialog, Ui::FilteringDialog& form, const QString& silence,
               const QString& count, const QString& seconds) {
    // keyClicks types at the cursor, so without clearing, one case's text would be appended to the
    // previous case's text.
    for (QLineEdit* field : {form.silenceMinutes, form.thresholdCount, form.thresholdSeconds}) {
        field->clear();
    }
    // Only the first field is reached by clicking; count and seconds land wherever Tab moves the
    // focus, so a changed tab order would put them in the wrong fields.
    QTest::mouseClick(form.silenceMinutes, Qt::LeftButton);
    QTest::keyClicks(dialog.focusWidget(), silence);
    QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(dialog.focusWidget(), count);
    QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(dialog.focusWidget(), seconds);
}

// The silence limit and the rate threshold on the rule's page: refused with a clear message and
// the focus on the field, stored, listed and loaded again.
TEST(FilteringDialog, SilenceAndThresholdAreCheckedStoredAndListed) {
    testing::ManagerOnScratchDatabase manager;
    ASSERT_NO_FATAL_FAILURE(manager.Start("rule_watch"));
    SyslogEngine& engine = manager.Engine();
    MainWindow& window = manager.Window();
    auto* dialog = new FilteringDialog(window, engine, [](const std::string&) {
        return platform::PingResult{platform::PingOutcome::kReply, {}};
    });
    dialog->show();
    // Waits for the dialog's load to finish, then activates it so the typed keys reach it.
    ASSERT_TRUE(testing::DialogsSettled());
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    Ui::FilteringDialog& form = dialog->Form();
    // Fills a source, one facility, one severity and the fifth method, so the cases below differ
    // only in the watch fields.
    form.source->setText("10.0.0.1");
    form.facilities->item(0)->setCheckState(Qt::Checked);
    form.severities->item(0)->setCheckState(Qt::Checked);
    form.methods->item(4)->setCheckState(Qt::Checked);
    // ASSERT_TRUE inside a lambda returns only from the lambda, so a failed settle ends this save,
    // not the whole test.
    const auto save = [&] {
        QTest::mouseClick(form.save, Qt::LeftButton);
        EXPECT_TRUE(testing::ProcessUntil([&] { return !dialog->Pinging(); }));
        ASSERT_TRUE(testing::DialogsSettled());
    };

    const QString silence =
        "Silence must be a whole number of minutes from 1 to 10080, or 0 for none.";
    const QString count =
        "Threshold must be a whole number of matches from 2 to 100, or 0 for none.";
    const QString seconds =
        "Threshold needs its time too: a whole number of seconds from 1 to 86400, or 0 with 0 "
        "matches.";
    // Each case holds the three typed texts, the expected message and the field that must get the
    // focus. For example, "10081" is one more than the 10080 upper limit, and "1" is below the
    // lowest count of 2. The count "5" with "0" seconds and the count "0" with "60" seconds both
    // give the seconds message, so count and seconds must be either both 0 or both set.
    const struct {
        const char *silence, *count, *seconds;
        QString message;
        QLineEdit* focus;
    } refusals[] = {
        {"-1", "0", "0", silence, form.silenceMinutes},
        {"10081", "0", "0", silence, form.silenceMinutes},
        {"ten", "0", "0", silence, form.silenceMinutes},
        {"10", "1", "60", count, form.thresholdCount},
        {"10", "101", "60", count, form.thresholdCount},
        {"10", "2.5", "60", count, form.thresholdCount},
        {"10", "5", "0", seconds, form.thresholdSeconds},
        {"10", "0", "60", seconds, form.thresholdSeconds},
        {"10", "5", "86401", seconds, form.thresholdSeconds},
    };
    for (const auto& refusal : refusals) {
        TypeWatch(*dialog, form, refusal.silence, refusal.count, refusal.seconds);
        // Switching to the second page first proves that a refusal brings the user back to page 0,
        // where the fields are.
        form.pages->setCurrentIndex(1);
        save();
        EXPECT_EQ(TakeWatchBox(*dialog), refusal.message) << refusal.silence << refusal.count;
        EXPECT_EQ(form.pages->currentIndex(), 0);
        EXPECT_EQ(dialog->focusWidget(), refusal.focus) << refusal.message.toStdString();
    }

    // The spaces around 10 check that the value is accepted once trimmed; the table below holds
    // 10, not " 10 ".
    TypeWatch(*dialog, form, " 10 ", "5", "60");
    save();
    EXPECT_EQ(dialog->Status().currentMessage(), "New filter rule has been saved.");
    // After a new rule is saved, the form is back in its empty state, where silence shows 0.
    EXPECT_EQ(form.silenceMinutes->text(), "0");
    ASSERT_EQ(dialog->Rules().rowCount(), 1);
    // Column 8 of the list sums up the watch: 10 minutes of silence, and 5 matches within 60
    // seconds.
    EXPECT_EQ(dialog->Rules().Row(0).value(8), "silent 10 min, 5 within 60 s");
    EXPECT_EQ(EngineTestAccess::Database(engine)
                  .Connection()
                  .Query("select concat(silence_minutes,\",\",threshold_count,\",\","
                         "threshold_seconds) as watch from filtering")
                  .Text(0, "watch"),
              "10,5,60");
    testing::SaveScreenshot(*dialog, "filtering_dialog_silence_threshold");

    // Clicks the centre of row 0, column 1, to select it; the double-click then loads the rule
    // back into the form.
    const QPoint at = form.rules->visualRect(form.rules->model()->index(0, 1)).center();
    QTest::mouseClick(form.rules->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(form.rules->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(testing::DialogsSettled());
    EXPECT_EQ(form.silenceMinutes->text() + "," + form.thresholdCount->text() + "," +
                  form.thresholdSeconds->text(),
              "10,5,60");
    // All three at 0 means no watch, so the update leaves the summary column empty.
    TypeWatch(*dialog, form, "0", "0", "0");
    save();
    EXPECT_EQ(dialog->Status().currentMessage(), "The filter rule has been updated.");
    EXPECT_EQ(dialog->Rules().Row(0).value(8), "");
    QTest::keyClick(dialog, Qt::Key_Escape);
}

// A stored rule that opens no incidents shows the fields off, empty and 0, and is saved so again;
// ticked, a recovery pattern that does not compile or a bad auto-resolve time is refused and
// nothing is stored; the hostile recovery text is stored exactly, listed and shown again, and
// so is the escalation policy chosen by keys.
TEST(FilteringDialog, IncidentFieldsAreCheckedStoredAndShown) {
    // The setup inserts a policy before the dialog loads, so the escalation list holds "None" and
    // then "Night shift".
    testing::ManagerOnScratchDatabase manager;
    ASSERT_NO_FATAL_FAILURE(manager.Start("rule_incidents", [](DatabaseConnection& table) {
        table.Execute("insert into escalation_policy (name) values (\"Night shift\")");
    }));
    SyslogEngine& engine = manager.Engine();
    auto* dialog = new FilteringDialog(manager.Window(), engine, [](const std::string&) {
        return platform::PingResult{platform::PingOutcome::kReply, {}};
    });
    dialog->show();
    ASSERT_TRUE(testing::DialogsSettled());
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    Ui::FilteringDialog& form = dialog->Form();
    const auto save = [&] {
        QTest::mouseClick(form.save, Qt::LeftButton);
        EXPECT_TRUE(testing::ProcessUntil([&] { return !dialog->Pinging(); }));
        ASSERT_TRUE(testing::DialogsSettled());
    };
    // Joins opens_incidents, recovery_pattern and auto_resolve_minutes with "|"; "n||0" is the
    // stored form of incidents off, no pattern and 0 minutes.
    const auto stored = [&] {
        return manager.Table()
            .Query(
                "select concat(opens_incidents,\"|\",recovery_pattern,\"|\","
                "auto_resolve_minutes) as incidents from filtering")
            .Text(0, "incidents");
    };
    // Bools format as 0 or 1, and the two-string arg fills %2 and %3, so "0||0|0" means unticked,
    // empty, 0 minutes and the pattern field disabled.
    const auto shown = [&] {
        return QString("%1|%2|%3|%4")
            .arg(form.openIncidents->isChecked())
            .arg(form.recoveryPattern->text(), form.autoResolveMinutes->text())
            .arg(form.recoveryPattern->isEnabled());
    };
    const auto open = [&] {
        const QPoint at = form.rules->visualRect(form.rules->model()->index(0, 1)).center();
        QTest::mouseClick(form.rules->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(form.rules->viewport(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(testing::DialogsSettled());
    };
    // Types the minutes first and then Tabs, so the recovery text reaches the pattern field only
    // if it follows autoResolveMinutes in tab order.
    const auto type = [&](const QString& recovery, const QString& minutes) {
        form.recoveryPattern->clear();
        form.autoResolveMinutes->clear();
        QTest::mouseClick(form.autoResolveMinutes, Qt::LeftButton);
        QTest::keyClicks(dialog->focusWidget(), minutes);
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(dialog->focusWidget(), recovery);
    };

    form.source->setText("10.0.0.1");
    form.facilities->item(0)->setCheckState(Qt::Checked);
    form.severities->item(0)->setCheckState(Qt::Checked);
    form.methods->item(4)->setCheckState(Qt::Checked);
    save();
    // A rule with the incident fields left alone is stored off, reopens that way, and saving it
    // again unchanged keeps it so.
    EXPECT_EQ(stored(), "n||0");
    open();
    EXPECT_EQ(shown(), "0||0|0");
    save();
    EXPECT_EQ(dialog->Status().currentMessage(), "The filter rule has been updated.");
    EXPECT_EQ(stored(), "n||0");

    // Ticking openIncidents enables the pattern fields, and ticking patternRegex makes "(unclosed"
    // a regular expression, which cannot compile.
    QTest::mouseClick(form.openIncidents, Qt::LeftButton);
    QTest::mouseClick(form.patternRegex, Qt::LeftButton);
    type("(unclosed", "30");
    save();
    // The expected text is built from MessagePatternProblem itself, so it follows the pattern
    // checker's own wording.
    EXPECT_EQ(TakeWatchBox(*dialog), QString("Recovery pattern cannot be used: %1")
                                         .arg(QString::fromStdString(MessagePatternProblem(
                                             {"(unclosed", PatternKind::kRegularExpression}))));
    EXPECT_EQ(dialog->focusWidget(), form.recoveryPattern);
    // Unticks the regex box so that "up" is a plain pattern and only the minutes can be wrong.
    QTest::mouseClick(form.patternRegex, Qt::LeftButton);
    for (const char* minutes : {"-5", "2.5"}) {
        type("up", minutes);
        save();
        EXPECT_EQ(TakeWatchBox(*dialog),
                  "Auto-resolve must be a whole number of minutes, or 0 for never.");
        EXPECT_EQ(dialog->focusWidget(), form.autoResolveMinutes) << minutes;
    }
    // No refusal stored anything: the row still holds the values saved first.
    EXPECT_EQ(stored(), "n||0");

    // Quotes, an apostrophe, a semicolon and a backslash must come back exactly as typed, both
    // from the table and in the form.
    const QString hostile = R"(changed state to "up"; it's \ back)";
    type(hostile, " 30 ");
    // The boxes of the refusals took the activation away.
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    // Alt+P moves the focus to the policy list, and Down picks the entry after "None", the
    // inserted "Night shift".
    QTest::keyClick(form.recoveryPattern, Qt::Key_P, Qt::AltModifier);
    ASSERT_EQ(dialog->focusWidget(), form.escalationPolicy);
    EXPECT_EQ(form.escalationPolicy->currentText(), "None");
    QTest::keyClick(form.escalationPolicy, Qt::Key_Down);
    save();
    EXPECT_EQ(dialog->Status().currentMessage(), "The filter rule has been updated.");
    // " 30 " is stored as 30, and the pattern text is stored unchanged.
    EXPECT_EQ(stored(), "y|" + hostile.toStdString() + "|30");
    // The join proves the stored escalation_policy_id points at the policy that was chosen.
    EXPECT_EQ(manager.Table()
                  .Query("select p.name from filtering f join escalation_policy p on "
                         "p.id=f.escalation_policy_id")
                  .Text(0, "name"),
              "Night shift");
    EXPECT_EQ(dialog->Rules().Row(0).value(8), "incidents, resolve after 30 min");
    // Clear empties the form and disables the policy list along with the unticked incidents box;
    // reopening the rule restores both.
    QTest::mouseClick(form.clear, Qt::LeftButton);
    EXPECT_EQ(shown(), "0||0|0");
    EXPECT_EQ(form.escalationPolicy->currentText(), "None");
    EXPECT_FALSE(form.escalationPolicy->isEnabled());
    open();
    EXPECT_EQ(shown(), "1|" + hostile + "|30|1");
    EXPECT_EQ(form.escalationPolicy->currentText(), "Night shift");
    EXPECT_TRUE(form.escalationPolicy->isEnabled());
    testing::SaveScreenshot(*dialog, "filtering_dialog_incidents");
    QTest::keyClick(dialog, Qt::Key_Escape);
}

}  // namespace
}  // namespace trevalon
