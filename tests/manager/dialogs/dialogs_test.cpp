/*
 * GUI tests that drive the manager's dialogs with real clicks and keys, each against a
 * SyslogEngine running on a QtOwnerLoop and, for most, a scratch database. A few helpers stand in
 * for the user: finding a button by its caption, retyping a line edit, closing the message box a
 * check opened, double-clicking a list row and setting every tick of a list. Each test builds its
 * engine and main window, opens a dialog from a menu or by hand, acts on it, and spins the event
 * loop through ProcessUntil or DialogsSettled until the engine's answer arrives. It then checks
 * the status bars, the message boxes, the stored rows and the settings file. The GUI application
 * must exist before any widget is made, and each action that reaches the engine is followed by a
 * wait before its outcome is checked.
 */
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <filesystem>
#include <semaphore>
#include <tuple>

#include <gtest/gtest.h>

#include "engine/configuration/configuration_statements.h"
#include "foundation/diagnostic_log.h"
#include "foundation/settings_file.h"
#include "manager/dialogs/about_window.h"
#include "manager/dialogs/contact_group_picker.h"
#include "manager/dialogs/contact_groups_dialog.h"
#include "manager/dialogs/contacts_dialog.h"
#include "manager/dialogs/filtering_dialog.h"
#include "manager/dialogs/login_database_dialog.h"
#include "manager/dialogs/options_dialog.h"
#include "manager/dialogs/rule_trial_dialog.h"
#include "manager/dialogs/scheduling_dialog.h"
#include "manager/main_window/main_window.h"
#include "manager/main_window/qt_owner_loop.h"
#include "manager/program/dialog_menu.h"
#include "manager/program/window_start_up.h"
#include "tests/engine/database/test_database_server.h"
#include "tests/manager/dialogs/dialogs_settled.h"
#include "tests/manager/dialogs/manager_on_scratch_database.h"
#include "tests/manager/gui_test_support.h"
#include "tests/support/engine_test_access.h"
#include "tests/support/loopback_ports.h"
#include "tests/support/temp_installation.h"
#include "ui_filtering_dialog.h"
#include "ui_options_dialog.h"

namespace trevalon {
namespace {

using namespace std::chrono_literals;

// The button whose caption, its mnemonic aside, is `text`.
QPushButton& Button(QWidget& dialog, const QString& text) {
    // The '&' markers are stripped before comparing, so a caption of "Cl&ear" matches "Clear"; the
    // first match in findChildren order is returned.
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (QString(button->text()).remove('&') == text) {
            return *button;
        }
    }
    // Throwing makes the test fail with the missing caption named, instead of returning a
    // reference to nothing.
    throw std::runtime_error("no button " + text.toStdString());
}

// Replaces a line edit's text through key events, so the dialog reacts as it would to a person's
// typing rather than to a setText call.
void Type(QLineEdit& field, const QString& text) {
    field.selectAll();
    // Delete on the full selection empties the field first; with an empty field it does nothing,
    // and keyClicks then types `text` character by character.
    QTest::keyClick(&field, Qt::Key_Delete);
    QTest::keyClicks(&field, text);
}

// The manager's window on an engine of its own over a scratch database, its dialogs wired as
// the program wires them, with a settings file that names the tests' account.
struct ManagerOnScratchDatabase {
    // The comma expression that initialises `ready` runs the GUI application, the server check and
    // the SysInit.ini write before `database` and `engine` are built, because members are
    // initialised in declaration order and `installation` comes first.
    ManagerOnScratchDatabase(const std::string& purpose, EngineTimings timings)
        : ready((testing::GuiApplication(), testing::RequireServer(installation),
                 testing::WriteWholeFile(
                     installation.ConfFolder() + "SysInit.ini",
                     "[System]\nSysLogPort=0\n" + testing::TestDatabaseAccountSection()),
                 true)),
          database(testing::TestDatabaseName(purpose), false),
          engine(loop, installation.Settings(), PipelineVariant::Manager(), timings,
                 database.Name()),
          window(engine) {
        // Wired only after the window exists, so the menus open the dialogs as they do in the
        // program.
        WireDialogs(window, engine);
    }

    // Declared first, so its folders exist when `ready` writes the settings file, and destroyed
    // last, after everything that uses them.
    testing::TempInstallation installation;
    // Holds no information; it exists only so its initialiser can run the set-up steps in between
    // `installation` and `database`.
    bool ready;
    testing::ScratchDatabase database;
    // Declared before `engine`, which is given it, so the loop outlives the engine at destruction.
    QtOwnerLoop loop;
    SyslogEngine engine;
    // Declared after `engine`, so the window is destroyed before the engine it was built on.
    MainWindow window;
};

// Started with an account the server refuses: the dialog asks again, refuses a port that is no
// number without trying, and with the right account creates the database and hides itself.
TEST(LoginDatabaseDialog, WrongPortThenWrongAccountThenTheDatabaseIsCreated) {
    testing::GuiApplication();
    testing::TempInstallation installation;
    testing::RequireServer(installation);
    testing::ScratchDatabase database(testing::TestDatabaseName("login"), false);
    // The real user with a wrong password, so the start below is refused and the dialog opens on a
    // refused account.
    testing::WriteWholeFile(installation.ConfFolder() + "SysInit.ini",
                            "[Database]\nDBUsername=" + testing::TheTestDatabaseAccount().user +
                                "\nDBPassword=not the password\n");
    QtOwnerLoop loop;
    SyslogEngine engine(loop, installation.Settings(), PipelineVariant::Manager(), EngineTimings{},
                        database.Name());
    MainWindow window(engine);
    // The refused start is the precondition for everything that follows: the dialog is shown as it
    // would be after a failed connection.
    ASSERT_FALSE(engine.Bootstrap());
    auto* dialog = new LoginDatabaseDialog(window, engine);
    dialog->show();
    ASSERT_TRUE(testing::DialogsSettled());
    // While the login dialog is open, the main window's menus stay disabled.
    EXPECT_FALSE(window.menuBar()->isEnabled());
    EXPECT_EQ(dialog->Status().currentMessage(), "Please input the valid connecting parameters.");
    EXPECT_EQ(dialog->Username().text().toStdString(), testing::TheTestDatabaseAccount().user);
    testing::SaveScreenshot(*dialog, "login_dialog");

    // "33o6" has a letter o in place of the zero, so the port check refuses it before any
    // connection is tried.
    Type(dialog->Port(), "33o6");
    QTest::mouseClick(&Button(*dialog, "Connect"), Qt::LeftButton);
    auto* box = dialog->findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Database Port is invalid integer or empty.");
    // The refused value did not reach the engine's settings, which still hold 3306.
    EXPECT_EQ(engine.Settings()->Database.Port, "3306");
    box->close();

    Type(dialog->Port(), "3306");
    QTest::mouseClick(&Button(*dialog, "Connect"), Qt::LeftButton);
    // The wrong-password answer comes back later, so the test spins the event loop until the
    // status line shows it.
    ASSERT_TRUE(testing::ProcessUntil([&] {
        return dialog->Status().currentMessage() == "The parameters are wrong, please input again.";
    }));
    EXPECT_TRUE(dialog->isVisible());

    // Now the real password: the connection succeeds, the database is created and the dialog hides
    // itself.
    Type(dialog->Password(), QString::fromStdString(testing::TheTestDatabaseAccount().password));
    QTest::mouseClick(&Button(*dialog, "Connect"), Qt::LeftButton);
    ASSERT_TRUE(testing::ProcessUntil([&] { return !dialog->isVisible(); }));
    EXPECT_EQ(dialog->Status().currentMessage(),
              "Please be patient, it may take a few second for first start.");
    EXPECT_TRUE(EngineTestAccess::Database(engine).ObjectExists("syslog"));
    // The log line ends in "\r\n", so the check matches the exact line ending the log writes.
    EXPECT_NE(testing::DiagnosticLogText(installation).find("[INFO] Application starts.\r\n"),
              std::string::npos);
}

// The first start makes the database while the window shows each step, then asks for patience
// and gives the controls; an error that reaches the loop is logged with the lead text and shown
// in one box however often it comes.
TEST(ManagerStartUp, FirstStartAsksForPatienceAndLoopErrorsShowInOneBox) {
    ManagerOnScratchDatabase unit("first_start", EngineTimings{20ms, 20ms, 1h, 1h});
    SyslogEngine& engine = unit.engine;
    MainWindow& window = unit.window;
    // Set up before any error is posted, so the two throws below reach the window's box and status
    // bar.
    ShowLoopErrorsIn(unit.loop, window);
    window.show();
    // Starts with the controls off, as a window does while the engine boots.
    window.EnableMainControls(false);
    QStringList shown;
    // Every status message is recorded, because "Creating the database ..." is replaced by later
    // messages before the test gets to look.
    QObject::connect(window.statusBar(), &QStatusBar::messageChanged,
                     [&shown](const QString& text) { shown << text; });
    engine.LoadAndPublishSettings();
    engine.BootstrapInBackground(
        [&](StartUpOutcome outcome) { FinishStartUp(window, engine, outcome); });
    // The schedule being armed marks the end of the background start, by which time FinishStartUp
    // has run.
    ASSERT_TRUE(testing::ProcessUntil([&] { return engine.ScheduleArmed(); }));
    EXPECT_TRUE(shown.contains(
        QString::fromStdString("Creating the database " + unit.database.Name() + " ...")));
    // Counts the visible boxes with exactly `text`, so a second box for the same message would
    // show up as 2.
    const auto boxes = [&](const QString& text) {
        int count = 0;
        for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
            count += box->isVisible() && box->text() == text ? 1 : 0;
        }
        return count;
    };
    EXPECT_EQ(boxes("Please be patient, it may take a few second for first start."), 1);
    EXPECT_TRUE(window.menuBar()->isEnabled());
    EXPECT_TRUE(window.Menus().stop->isEnabled());

    // The same error posted twice; the test expects it logged and shown in one box, not in two.
    for (int twice = 0; twice < 2; ++twice) {
        unit.loop.Post([] { throw std::runtime_error("disk on fire"); });
    }
    bool both = false;
    // Posted after both throws; once its flag is set the test knows the loop has got past them.
    unit.loop.Post([&both] { both = true; });
    ASSERT_TRUE(testing::ProcessUntil([&] { return both; }));
    const QString line = QString::fromStdString(UnhandledErrorLine("disk on fire"));
    // Two identical errors, one box; the status bar and the diagnostic log carry the same line
    // with its lead text.
    EXPECT_EQ(boxes(line), 1);
    EXPECT_EQ(window.statusBar()->currentMessage(), line);
    EXPECT_NE(testing::DiagnosticLogText(unit.installation).find("[ERROR] " + line.toStdString()),
              std::string::npos);
}

// The About window takes the main window's controls while it is open and gives them back.
TEST(AboutWindow, ShowsTheNoticeAndGivesTheControlsBackWhenClosed) {
    testing::GuiApplication();
    testing::TempInstallation installation;
    QtOwnerLoop loop;
    SyslogEngine engine(loop, installation.Settings(), PipelineVariant::Manager());
    MainWindow window(engine);
    // Opening the About window is enough to disable the main window's menu bar.
    auto* about = new AboutWindow(window);
    about->show();
    EXPECT_FALSE(window.menuBar()->isEnabled());
    EXPECT_TRUE(about->Notice().toPlainText().startsWith("Varnholt Trevalon v4.1.0\nCopyright"));
    testing::SaveScreenshot(*about, "about_window");
    // Clicking OK hides the window and gives the menu bar back.
    QTest::mouseClick(&Button(*about, "OK"), Qt::LeftButton);
    EXPECT_FALSE(about->isVisible());
    EXPECT_TRUE(window.menuBar()->isEnabled());
}

// Every window the menus open, ended by Escape where the focus is or by the window frame's
// close, gives the menus and tool buttons back, Start and Stop as they were; the next opens at
// once from the menu.
TEST(ManagerDialogs, EscapeOrTheFrameEndsEachAndTheMenuOpensTheNext) {
    ManagerOnScratchDatabase unit("endings", EngineTimings{20ms, 20ms, 1h, 1h});
    SyslogEngine& engine = unit.engine;
    MainWindow& window = unit.window;
    window.show();
    ASSERT_TRUE(engine.Bootstrap());
    ASSERT_TRUE(testing::ProcessUntil([&] { return engine.ScheduleArmed(); }));
    // The four values compared before and after each dialog: menu bar enabled, the Start tool
    // button, the Start action and the Stop action.
    const auto controls = [&] {
        return std::tuple{window.menuBar()->isEnabled(),
                          window.FunctionBar().widgetForAction(window.Menus().start)->isEnabled(),
                          window.Menus().start->isEnabled(), window.Menus().stop->isEnabled()};
    };
    // The engine is running after Bootstrap, so Start is off and Stop is on; each dialog must
    // leave them like that.
    const auto given = std::tuple{true, false, false, true};
    ASSERT_EQ(controls(), given);
    for (const char* item : {"General", "Filtering", "Alarm Options", "Contact Options",
                             "Contact Group Options", "Escalation Policies", "Rotations",
                             "Maintenance Windows", "Scheduling", "Chart", "About..."}) {
        // Each window is ended twice, once by Escape and once by the frame's close, and reopened
        // from the menu in between.
        for (const bool escape : {true, false}) {
            SCOPED_TRACE(std::string(item) + (escape ? " Escape" : " frame"));
            testing::MenuItem(window, item)->trigger();
            ASSERT_TRUE(testing::DialogsSettled());
            // A modal dialog is found directly; otherwise the first visible QDialog parented to
            // the main window is taken, which covers windows that are not modal.
            QWidget* dialog = QApplication::activeModalWidget();
            for (QWidget* shown : QApplication::topLevelWidgets()) {
                if (dialog == nullptr && shown != &window && shown->isVisible() &&
                    qobject_cast<QDialog*>(shown) != nullptr && shown->parentWidget() == &window) {
                    dialog = shown;
                }
            }
            ASSERT_NE(dialog, nullptr);
            EXPECT_FALSE(window.menuBar()->isEnabled());
            // While any of these windows is open, Stop is off together with the menus.
            EXPECT_FALSE(window.Menus().stop->isEnabled());
            if (escape) {
                QWidget* focus = dialog->focusWidget();
                // Escape goes to the widget holding the focus, as a keyboard would send it, or to
                // the dialog when nothing inside has focus.
                QTest::keyClick(focus != nullptr ? focus : dialog, Qt::Key_Escape);
            } else {
                // What the window manager's close sends: to the window, not the widget.
                QCloseEvent close;
                QCoreApplication::sendEvent(dialog->windowHandle(), &close);
            }
            // The window may close after a round trip through the loop, so the test waits for it
            // to hide before comparing the controls.
            ASSERT_TRUE(testing::ProcessUntil([&] { return !dialog->isVisible(); }));
            EXPECT_EQ(controls(), given);
        }
    }
}

// Opened from the menu on the seeded table with one odd value: the cells show the table, the
// switches set whole days and hours, Apply writes every hour, Cancel drops edits, and a write
// that fails says so.
TEST(SchedulingDialog, ShowsTheTableSwitchesDaysAndHoursAndWritesEveryHour) {
    ManagerOnScratchDatabase unit("scheduling", EngineTimings{20ms, 20ms, 50ms, 1h});
    SyslogEngine& engine = unit.engine;
    MainWindow& window = unit.window;
    ASSERT_TRUE(engine.Bootstrap());
    // The UDP listener being active shows the engine is receiving; the last step of the test
    // expects an empty schedule to turn it off.
    ASSERT_TRUE(testing::ProcessUntil([&] { return engine.UdpListenerActive(); }));
    DatabaseConnection& table = EngineTestAccess::Database(engine).Connection();
    // "on" is neither "yes" nor "no", so Sunday at hour 5 shows unticked: of 24 × 7 = 168 cells,
    // 167 are ticked.
    table.Execute("update scheduling set sun=\"on\" where schedule_time=5");
    window.show();

    auto* dialog = testing::OpenDialog<SchedulingDialog>(window, "Scheduling");
    ASSERT_TRUE(testing::DialogsSettled());
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(window.menuBar()->isEnabled());
    // Apply stays off until something in the table changes.
    EXPECT_FALSE(dialog->ApplyButton().isEnabled());
    EXPECT_EQ(dialog->Status().currentMessage(), "You can update schedule now.");
    int ticked = 0;
    for (int hour = 0; hour < 24; ++hour) {
        for (int day = 0; day < 7; ++day) {
            ticked += dialog->Cell(day, hour).isChecked() ? 1 : 0;
        }
    }
    EXPECT_EQ(ticked, 167);
    EXPECT_FALSE(dialog->Cell(6, 5).isChecked());
    testing::SaveScreenshot(*dialog, "scheduling_dialog");

    // Sunday on and off again clears the whole day; the 03:00 switch then fills its hour.
    QTest::mouseClick(&dialog->DaySwitch(6), Qt::LeftButton);
    // Switching Sunday on ticks the whole day, including the cell with the odd value.
    EXPECT_TRUE(dialog->Cell(6, 5).isChecked());
    QTest::mouseClick(&dialog->DaySwitch(6), Qt::LeftButton);
    // Switching Sunday off again clears all 24 of its hours; the hour-3 switch then ticks every
    // day at 03:00, so Sunday ends with only hour 3.
    QTest::mouseClick(&dialog->HourSwitch(3), Qt::LeftButton);
    // Apply may be enabled only after the clicks are processed, so the test waits for it.
    ASSERT_TRUE(testing::ProcessUntil([&] { return dialog->ApplyButton().isEnabled(); }));
    QTest::mouseClick(&dialog->ApplyButton(), Qt::LeftButton);
    ASSERT_TRUE(testing::DialogsSettled());
    EXPECT_EQ(dialog->Status().currentMessage(),
              "The new scheduling has been saved and will be effective now.");
    EXPECT_FALSE(dialog->ApplyButton().isEnabled());
    const QueryResult stored =
        table.Query("select schedule_time,mon,sun from scheduling order by schedule_time");
    ASSERT_EQ(stored.RowCount(), 24u);
    for (std::size_t hour = 0; hour < 24; ++hour) {
        EXPECT_EQ(stored.Text(hour, "mon"), "yes");
        EXPECT_EQ(stored.Text(hour, "sun"), hour == 3 ? "yes" : "no") << hour;
    }
    // The statement builder checked directly: seven booleans, Monday to Sunday, become "yes" or
    // "no" in turn, and the hour, 7 here, goes into the where clause.
    EXPECT_EQ(configuration_statements::UpdateSchedulingHour(
                  7, {true, false, true, false, true, false, true}),
              "update scheduling set mon=\"yes\" , tue=\"no\" , wed=\"yes\" , thu=\"no\" , "
              "fri=\"yes\" , sat=\"no\" , sun=\"yes\" where schedule_time=7");

    // Cleared but cancelled: nothing stored, and the next showing has the table again.
    QTest::mouseClick(&Button(*dialog, "Clear All"), Qt::LeftButton);
    // Cancel after Clear All: the cleared table is dropped, so nothing is written and the next
    // showing reads the stored table again.
    QTest::mouseClick(&Button(*dialog, "Cancel"), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(window.menuBar()->isEnabled());
    EXPECT_EQ(window.statusBar()->currentMessage(), "Updating option settings cancel.");
    window.Menus().scheduling->trigger();
    ASSERT_TRUE(testing::DialogsSettled());
    EXPECT_TRUE(dialog->Cell(0, 0).isChecked());

    // Nothing scheduled: the running engine's next check stops reception.
    dialog->activateWindow();
    // The dialog has to be the active window for the button clicks to be handled.
    ASSERT_TRUE(testing::ProcessUntil([&] { return dialog->isActiveWindow(); }));
    QTest::mouseClick(&Button(*dialog, "Clear All"), Qt::LeftButton);
    ASSERT_TRUE(testing::ProcessUntil([&] { return dialog->ApplyButton().isEnabled(); }));
    QTest::mouseClick(&dialog->ApplyButton(), Qt::LeftButton);
    ASSERT_TRUE(testing::DialogsSettled());
    // With no hour ticked, the engine's next schedule check turns UDP reception off.
    EXPECT_TRUE(testing::ProcessUntil([&] { return !engine.UdpListenerActive(); }));

    // Renaming the table makes the next write fail, so the dialog's error path runs.
    table.Execute("rename table scheduling to scheduling_gone");
    QTest::mouseClick(&Button(*dialog, "Select All"), Qt::LeftButton);
    ASSERT_TRUE(testing::ProcessUntil([&] { return dialog->ApplyButton().isEnabled(); }));
    QTest::mouseClick(&dialog->ApplyButton(), Qt::LeftButton);
    ASSERT_TRUE(testing::DialogsSettled());
    auto* box = dialog->findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().startsWith("ERR90101 : ")) << box->text().toStdString();
    // After the failure Apply stays on, so the same edit can be applied again; the error is also
    // written to the diagnostic log.
    EXPECT_TRUE(dialog->ApplyButton().isEnabled());
    EXPECT_NE(testing::DiagnosticLogText(unit.installation).find("[ERROR] ERR90101 : "),
              std::string::npos);
}

// A file with values the lists do not offer: they show and survive a save. Every check refuses
// its field on its page; a valid save registers the service, publishes and writes the settings;
// Default fills the defaults and Cancel stores nothing.
TEST(OptionsDialog, ChecksEachFieldSavesPublishesAndKeepsWhatTheListsDoNotOffer) {
    testing::GuiApplication();
    testing::TempInstallation installation;
    const std::string ini = installation.ConfFolder() + "SysInit.ini";
    // Values the lists do not offer: a log item count of 0, a housekeeping day of 1500 and the
    // colour "Pink" for two facilities.
    testing::WriteWholeFile(ini,
                            "[System]\nShowLogItem=0\n[System Log]\nHouseKeepDay=1500\n"
                            "[Message]\nKernel=Pink\nUserLevel=Pink\n");
    EngineSettings settings = installation.Settings();
    ReadSettingsFile(settings);
    QtOwnerLoop loop;
    SyslogEngine engine(loop, settings, PipelineVariant::Manager());
    MainWindow window(engine);
    std::vector<bool> registrations;
    // Stands in for registering the service; it records the install flag of each call so the test
    // can count them.
    auto* dialog = new OptionsDialog(window, engine, [&](const EngineSettings&, bool install) {
        registrations.push_back(install);
    });
    const std::string elsewhere = installation.AppPath() + "/elsewhere";
    std::filesystem::create_directories(elsewhere);
    // Replaces the file chooser: it checks the title it is given and returns a path inside
    // `elsewhere` ending with the name it was passed.
    dialog->SetFileChooser([&](const QString& title, const QString&, const QString& name) {
        EXPECT_EQ(title, "Please select the backup SysLog file path.");
        return QString::fromStdString(elsewhere + "/") + name;
    });
    dialog->show();
    ASSERT_TRUE(testing::DialogsSettled());
    dialog->activateWindow();
    ASSERT_TRUE(testing::ProcessUntil([&] { return dialog->isActiveWindow(); }));
    Ui::OptionsDialog& form = dialog->Form();
    EXPECT_EQ(window.statusBar()->currentMessage(), "Updating the settings.");
    // The count of 0 is shown as "0 (no limit)"; the housekeeping day of 1500 matches no entry, so
    // that list has nothing selected.
    EXPECT_EQ(form.numberOfLogs->currentText(), "0 (no limit)");
    EXPECT_EQ(form.systemLogHouseKeep->currentIndex(), -1);
    // The second facility's "Pink" is shown as "Black", and the first save below writes
    // "UserLevel=Black".
    EXPECT_EQ(dialog->Colour(1).currentText(), "Black");
    EXPECT_FALSE(form.apply->isEnabled());
    for (int page = 0; page < form.pages->count(); ++page) {
        form.pages->setCurrentIndex(page);
        testing::SaveScreenshot(*dialog, QString("options_dialog_page_%1").arg(page));
    }

    // One case per bad value: the field, what is typed into it, the page the field lives on and
    // the exact message the check gives.
    const struct {
        QLineEdit* field;
        const char* text;
        int page;
        const char* message;
    } refusals[] = {
        {form.udpPort, "0", 1, "SysLog UDP Port is invalid integer or empty."},
        {form.udpPort, "65536", 1, "SysLog UDP Port is invalid integer or empty."},
        {form.bufferSize, "8k", 1, "SysLog UDP Buffer Size is invalid integer or empty."},
        {form.bufferSize, "4096", 1, "SysLog UDP Buffer Size must be at least 8192KB."},
        {form.bufferSize, "16777216", 1, "SysLog UDP Buffer Size must be at most 65536 bytes."},
        {form.tcpPort, "", 1, "SysLog TCP Port is invalid integer or empty."},
        {form.tcpTimeout, "5s", 1, "SysLog TCP Connection Timeout is invalid integer or empty."},
        {form.maxConcurrent, "", 2, "Max Concurrent Alarms is invalid integer or empty."},
        {form.queuingAlarms, "x", 2, "No. of Queuing Alarms is invalid integer or empty."},
        {form.queuingTime, "1.5", 2, "Alarm Queuing Time is invalid integer or empty."},
        {form.host, "", 3, "Database Host field is empty."},
        {form.port, "33o6", 3, "Database Port is invalid integer or empty."},
    };
    for (const auto& refusal : refusals) {
        // The good value is kept and restored after the box, so each case has only one bad field.
        const QString kept = refusal.field->text();
        form.pages->setCurrentIndex(refusal.page);
        // The click puts the field on focus, as a person would before typing.
        QTest::mouseClick(refusal.field, Qt::LeftButton);
        refusal.field->setText(refusal.text);
        // Apply has to wake for the typed change; otherwise the click below would test nothing.
        ASSERT_TRUE(form.apply->isEnabled());
        // Apply is pressed from page 0, so the check below proves the dialog turned to the page of
        // the field it refused.
        form.pages->setCurrentIndex(0);
        QTest::mouseClick(form.apply, Qt::LeftButton);
        auto* box = dialog->findChild<QMessageBox*>();
        ASSERT_NE(box, nullptr) << refusal.message;
        EXPECT_EQ(box->text(), refusal.message);
        EXPECT_EQ(form.pages->currentIndex(), refusal.page) << refusal.message;
        box->close();
        // Deleted rather than only closed, so the next findChild finds the next case's box and not
        // this one.
        delete box;
        refusal.field->setText(kept);
    }
    // No refusal got as far as registering the service.
    EXPECT_TRUE(registrations.empty());

    form.pages->setCurrentIndex(4);
    QTest::mouseClick(form.choosePath, Qt::LeftButton);
    EXPECT_EQ(form.filePath->text().toStdString(), elsewhere + "/");
    dialog->Colour(0).setCurrentText("Red");
    form.bufferSize->setText("8192");
    form.pages->setCurrentIndex(0);
    // On the box's caption: the row is wider than what a click ticks.
    QTest::mouseClick(form.runAsService, Qt::LeftButton, {},
                      QPoint(10, form.runAsService->height() / 2));
    // The box was ticked by the click above, so the save registers the service with install set to
    // true, once.
    QTest::mouseClick(form.apply, Qt::LeftButton);
    EXPECT_EQ(dialog->Status().currentMessage(), "Option settings saved.");
    EXPECT_EQ(window.statusBar()->currentMessage(), "Option settings saved.");
    EXPECT_FALSE(form.apply->isEnabled());
    EXPECT_EQ(registrations, std::vector<bool>{true});
    EXPECT_EQ(engine.Settings()->MessageColours[0], "Red");
    EXPECT_EQ(engine.Settings()->FileBackup.FilenamePath, elsewhere + "/");
    const std::string firstSave = testing::ReadWholeFile(ini);
    // ShowLogItem=0 survives the save although the list offers no plain 0, and Kernel carries the
    // new "Red".
    for (const char* line : {"ShowLogItem=0\n", "Kernel=Red\n", "UserLevel=Black\n",
                             "runAsWinService=1\n", "SysLogBufferSize=8192\n"}) {
        EXPECT_NE(firstSave.find(line), std::string::npos) << line << firstSave;
    }
    EngineSettings reread = installation.Settings();
    ReadSettingsFile(reread);
    // Read back from the file, the housekeeping day is 7.
    EXPECT_EQ(reread.SystemLog.HouseKeepDay, 7);

    // A new row cap acts on the live list at once.
    form.pages->setCurrentIndex(2);
    // A new row cap of 1, saved from page 3 after a click there.
    form.numberOfLogs->setCurrentText("1");
    form.pages->setCurrentIndex(3);
    QTest::mouseClick(form.host, Qt::LeftButton);
    QTest::mouseClick(form.apply, Qt::LeftButton);
    // Two rows added after the save: with the cap at 1, the live list keeps one.
    window.Messages().AddOnTop({QStringList{"a"}, QStringList{"b"}});
    EXPECT_EQ(window.Messages().rowCount(), 1);
    // A snapshot of the file, which Default followed by Cancel must leave unchanged.
    const std::string saved = testing::ReadWholeFile(ini);

    QTest::mouseClick(form.defaults, Qt::LeftButton);
    // Default fills the form with default values (UDP port 514, file logging off with its name
    // field disabled, a row cap of 100) without writing them.
    EXPECT_EQ(form.udpPort->text(), "514");
    EXPECT_FALSE(form.fileEnable->isChecked());
    EXPECT_FALSE(form.fileName->isEnabled());
    EXPECT_EQ(form.numberOfLogs->currentText(), "100");
    EXPECT_TRUE(window.statusBar()->currentMessage().startsWith("Reset the settings to default."));
    QTest::mouseClick(form.cancel, Qt::LeftButton);
    EXPECT_EQ(window.statusBar()->currentMessage(), "Updating option settings cancel.");
    // Cancel after Default leaves the settings file exactly as the last save wrote it.
    EXPECT_EQ(testing::ReadWholeFile(ini), saved);
}

// The message box a check or failure opened, closed; its text.
QString TakeBox(QWidget& dialog) {
    // An empty string tells the caller that no box was open, so a test can expect "" where a save
    // must pass its checks.
    auto* box = dialog.findChild<QMessageBox*>();
    if (box == nullptr) {
        return QString();
    }
    const QString text = box->text();
    box->close();
    // Deleted so the next call finds only a box opened after this one.
    delete box;
    return text;
}

// Clicks the middle of the row's column-1 cell, once to select it and then twice, and waits for
// any load the double click starts.
void DoubleClickRow(QTreeView& list, int row) {
    const QPoint at = list.visualRect(list.model()->index(row, 1)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
    // A fatal failure here returns only from this helper; the calling test goes on after it.
    ASSERT_TRUE(testing::DialogsSettled());
}

// Persons and a group made, changed and deleted through the two dialogs as the menus open them,
// hostile names stored exactly as typed.
TEST(ContactDialogs, PersonsAndAGroupOfThemFromTheMenus) {
    testing::GuiApplication();
    testing::TempInstallation installation;
    testing::RequireServer(installation);
    testing::ScratchDatabase database(testing::TestDatabaseName("contacts"), false);
    // Only the account section, so the engine starts with every other setting at its default.
    testing::WriteWholeFile(installation.ConfFolder() + "SysInit.ini",
                            testing::TestDatabaseAccountSection());
    QtOwnerLoop loop;
    SyslogEngine engine(loop, installation.Settings(), PipelineVariant::Manager(), EngineTimings{},
                        database.Name());
    MainWindow window(engine);
    WireDialogs(window, engine);
    ASSERT_TRUE(engine.Bootstrap());
    DatabaseConnection& table = EngineTestAccess::Database(engine).Connection();
    window.show();

    auto* contacts = testing::OpenDialog<ContactsDialog>(window, "Contact Options");
    ASSERT_TRUE(testing::DialogsSettled());
    ASSERT_NE(contacts, nullptr);
    // Delete stays off until a person is loaded.
    EXPECT_FALSE(contacts->DeleteButton().isEnabled());
    const auto add = [&](const QString& name, int field, const QString& address) {
        // Pasted rather than typed: key clicks know ASCII only.
        contacts->Field(0).setText(name);
        // Field 0 takes the name; the other index is the field for the address, 1 to 4 here.
        Type(contacts->Field(field), address);
        QTest::mouseClick(&contacts->SaveButton(), Qt::LeftButton);
        ASSERT_TRUE(testing::DialogsSettled());
    };
    // Field 1 alone is refused: the message asks for an email, an SMS number or a pager ID, which
    // the test types into fields 2, 3 and 4.
    add("Bob", 1, "details only");
    EXPECT_EQ(TakeBox(*contacts), "Please provide either Email, SMS or PagerID.");
    add("Bob", 4, "P-77");
    EXPECT_EQ(contacts->Status().currentMessage(), "New contact person has been saved.");
    // Quotes, a backslash, % and _ (which mean something inside SQL strings and LIKE patterns), a
    // comma, non-ASCII letters and a semicolon with a parenthesis.
    const QString hostile = QString::fromUtf8("O'Brien \"x\" \\ 100% _y, Ünï\");");
    add(hostile, 2, "ob@example.com");
    add("Carol", 3, "+4712345678");
    // The rows come back as Bob, Carol and then the hostile name, so Carol, added last, is row 1.
    ASSERT_EQ(contacts->Persons().rowCount(), 3);
    EXPECT_EQ(contacts->Persons().Row(0).value(1), "Bob");
    EXPECT_EQ(contacts->Persons().Row(2).value(1), hostile);
    // Odd rows in the palette's alternate colour, not a tint like the selection's.
    EXPECT_FALSE(contacts->Persons().index(1, 1).data(Qt::BackgroundRole).isValid());
    // The hostile name comes back from the table exactly as typed.
    EXPECT_EQ(QString::fromStdString(
                  table.Query("select name from contact_person where email=\"ob@example.com\"")
                      .Text(0, "name")),
              hostile);
    testing::SaveScreenshot(*contacts, "contacts_dialog");

    // Carol keeps her own name, but cannot take Bob's.
    DoubleClickRow(contacts->List(), 1);
    // Loading a person changes the save button to update mode; the same name is accepted because
    // it is that person's own.
    EXPECT_EQ(contacts->SaveButton().text(), "Sa&ve Update");
    EXPECT_EQ(contacts->Field(3).text(), "+4712345678");
    QTest::mouseClick(&contacts->SaveButton(), Qt::LeftButton);
    ASSERT_TRUE(testing::DialogsSettled());
    EXPECT_EQ(contacts->Status().currentMessage(), "The contact person has been updated.");
    // Off duty from Saturday 22:00 to Sunday 08:00, stored and shown again.
    QTest::mouseClick(&contacts->OffDuty().Day(5), Qt::LeftButton);
    // 22:00 and 08:00 are stored as minutes after midnight: 22 × 60 = 1320 and 8 × 60 = 480, as
    // the query below expects.
    contacts->OffDuty().From().setTime(QTime(22, 0));
    contacts->OffDuty().To().setTime(QTime(8, 0));
    QTest::mouseClick(&contacts->SaveButton(), Qt::LeftButton);
    ASSERT_TRUE(testing::DialogsSettled());
    EXPECT_EQ(table
                  .Query("select concat(off_duty_days,\" \",off_duty_from,\" \",off_duty_to) "
                         "as v from contact_person where name=\"Carol\"")
                  .Text(0, "v"),
              "64 1320 480");
    // Clear empties the form, including the off-duty days, so the double click below has to load
    // them back from the table.
    QTest::mouseClick(&Button(*contacts, "Clear"), Qt::LeftButton);
    EXPECT_FALSE(contacts->OffDuty().Day(5).isChecked());
    DoubleClickRow(contacts->List(), 1);
    EXPECT_TRUE(contacts->OffDuty().Day(5).isChecked());
    EXPECT_EQ(contacts->OffDuty().From().time(), QTime(22, 0));
    EXPECT_EQ(contacts->OffDuty().To().time(), QTime(8, 0));
    // Renamed to an existing name while updating Carol, so the uniqueness check refuses it.
    Type(contacts->Field(0), "Bob");
    QTest::mouseClick(&contacts->SaveButton(), Qt::LeftButton);
    ASSERT_TRUE(testing::DialogsSettled());
    EXPECT_EQ(TakeBox(*contacts), "Person Name must be unique.");
    QTest::mouseClick(&Button(*contacts, "Cancel"), Qt::LeftButton);

    auto* groups = testing::OpenDialog<ContactGroupsDialog>(window, "Contact Group Options");
    ASSERT_TRUE(testing::DialogsSettled());
    ASSERT_NE(groups, nullptr);
    // All three persons are offered, and "<<" is off because the group has no one yet.
    EXPECT_EQ(groups->Available().count(), 3);
    EXPECT_FALSE(groups->Button("<<").isEnabled());
    Type(groups->GroupName(), "On call");
    QTest::mouseClick(&groups->Button("Save New"), Qt::LeftButton);
    ASSERT_TRUE(testing::DialogsSettled());
    // A name alone is not enough: a group needs at least one person.
    EXPECT_EQ(TakeBox(*groups), "Please select contact person.");
    QTest::mouseClick(&groups->Button(">>"), Qt::LeftButton);
    // ">>" moved everyone, so ">" has nothing left to move.
    EXPECT_FALSE(groups->Button(">").isEnabled());
    QTest::mouseClick(&groups->Button("Save New"), Qt::LeftButton);
    ASSERT_TRUE(testing::DialogsSettled());
    EXPECT_EQ(groups->Status().currentMessage(), "New contact group has been saved.");
    // After the save the form is empty again and the three persons are offered once more.
    EXPECT_EQ(groups->Available().count(), 3);

    QTest::mouseClick(&groups->Button("....."), Qt::LeftButton);
    ASSERT_TRUE(testing::DialogsSettled());
    // The "....." button opens the picker, which the test reaches through the groups dialog.
    ContactGroupPicker* picker = groups->Picker();
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->Groups().rowCount(), 1);
    testing::SaveScreenshot(*picker, "contact_group_picker");
    // Double-clicking the group closes the picker and loads the group: all three persons selected,
    // none left available.
    DoubleClickRow(picker->List(), 0);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(groups->GroupName().text(), "On call");
    EXPECT_EQ(groups->Selected().count(), 3);
    EXPECT_EQ(groups->Available().count(), 0);
    EXPECT_EQ(groups->Status().currentMessage(), "You can update or delete this contract group.");
    testing::SaveScreenshot(*groups, "contact_groups_dialog");
    QTest::mouseClick(&Button(*groups, "Cancel"), Qt::LeftButton);

    // Deleting Bob takes him out of the group, which keeps the other two.
    window.Menus().contactOptions->trigger();
    // Reopened from the menu, the persons dialog starts in new-person mode again.
    ASSERT_TRUE(testing::DialogsSettled());
    EXPECT_EQ(contacts->SaveButton().text(), "Sa&ve New");
    // Row 0 is Bob; deleting him removes his membership, so three membership rows become two.
    DoubleClickRow(contacts->List(), 0);
    QTest::mouseClick(&contacts->DeleteButton(), Qt::LeftButton);
    ASSERT_TRUE(testing::DialogsSettled());
    EXPECT_EQ(contacts->Status().currentMessage(), "The contact person has been deleted.");
    EXPECT_EQ(contacts->Persons().rowCount(), 2);
    EXPECT_EQ(table.Query("select count(*) as n from contact_person_group").Integer(0, "n"), 2);
}

// Every row of the list is set, ticked if it appears in `rows` and unticked otherwise; an empty
// `rows` unticks them all, and numbers beyond the list are ignored.
void SetTicks(QListWidget& list, std::initializer_list<int> rows) {
    for (int row = 0; row < list.count(); ++row) {
        list.item(row)->setCheckState(
            std::find(rows.begin(), rows.end(), row) != rows.end() ? Qt::Checked : Qt::Unchecked);
    }
}

// Rules made through the dialog against persons and a group stored beforehand: the checks in
// their order, the ping's three outcomes (faked: nothing outside loopback is ever pinged), the
// key's uniqueness, a group stored as its members, "All" shown and loaded, hostile sources.
TEST(FilteringDialog, ChecksPingsKeysAndStoresRulesWithTheirContacts) {
    testing::ManagerOnScratchDatabase manager;
    // E-mail goes to a loopback port nobody listens on: the alarm is queued, then fails.
    ASSERT_NO_FATAL_FAILURE(manager.Start("filtering", [](DatabaseConnection& table) {
        // One enabled Email method, so a rule with Email can be alarmed on.
        table.Execute(
            "insert into alarm_method (type,enable,ip,port) values (\"Email\",1,"
            "\"127.0.0.1\",1)");
    }));
    SyslogEngine& engine = manager.Engine();
    MainWindow& window = manager.Window();
    DatabaseConnection& table = manager.Table();
    // The group is assumed to get id 1, so the last insert puts both Ann and Ben into "Ops".
    for (const char* statement :
         {"insert into contact_person (name,email) values (\"Ann\",\"ann@example.com\")",
          "insert into contact_person (name,sms) values (\"Ben\",\"4711\")",
          "insert into contact_group (name) values (\"Ops\")",
          "insert into contact_person_group (contact_person_id,contact_group_id) select id,1 "
          "from contact_person"}) {
        table.Execute(statement);
    }
    auto* dialog = new FilteringDialog(window, engine, [](const std::string& host) {
        if (host == "10.0.0.1") {
            return platform::PingResult{platform::PingOutcome::kReply, {}};
        }
        if (host == "nohost.invalid") {
            return platform::PingResult{platform::PingOutcome::kCannotSend, "Name unknown"};
        }
        return platform::PingResult{platform::PingOutcome::kTimeout, {}};
    });
    dialog->show();
    ASSERT_TRUE(testing::DialogsSettled());
    Ui::FilteringDialog& form = dialog->Form();
    // The group comes first, marked "Group" in column 1, followed by the two persons.
    ASSERT_EQ(form.contacts->topLevelItemCount(), 3);
    EXPECT_EQ(form.contacts->topLevelItem(0)->text(1), "Group");
    // The contact list is off until a method that needs contacts is ticked.
    EXPECT_FALSE(form.contacts->isEnabled());
    // A save waits first for its ping and then for the engine; the ping wait is non-fatal, so a
    // stuck ping is reported without ending the test.
    const auto save = [&] {
        QTest::mouseClick(form.save, Qt::LeftButton);
        EXPECT_TRUE(testing::ProcessUntil([&] { return !dialog->Pinging(); }));
        ASSERT_TRUE(testing::DialogsSettled());
    };

    const struct {
        const char* source;
        std::initializer_list<int> facilities, severities, methods;
        int page;
        const char* message;
    } refusals[] = {
        {"", {1}, {4}, {4}, 0, "IP / Domain is compulsory field, please input an valid IP."},
        {"10.0.0.1",
         {},
         {4},
         {4},
         0,
         "Facility is compulsory field, please select the facility(s)."},
        {"10.0.0.1",
         {1},
         {},
         {4},
         0,
         "Severity is compulsory field, please select the severity(s)."},
        {"10.0.0.1",
         {1},
         {4},
         {6},
         1,
         "Contact is compulsory field if Email, SMS or SMS by HTTP is selcted, please select the "
         "contact(s)."},
        {"10.0.0.1", {1}, {4}, {5}, 2, "SNMP Trap OID is compulsory field."},
    };
    // Each case turns to page 0 before the save, so the page check shows the dialog moved to the
    // field it refused; the cases follow the order of the checks.
    for (const auto& refusal : refusals) {
        form.source->setText(refusal.source);
        SetTicks(*form.facilities, refusal.facilities);
        SetTicks(*form.severities, refusal.severities);
        SetTicks(*form.methods, refusal.methods);
        form.pages->setCurrentIndex(0);
        save();
        EXPECT_EQ(TakeBox(*dialog), refusal.message);
        EXPECT_EQ(dialog->Status().currentMessage(), refusal.message);
        EXPECT_EQ(form.pages->currentIndex(), refusal.page) << refusal.message;
    }
    // With the trap OID filled in, the next missing field is the enterprise.
    form.trapOid->setText("6.1");
    save();
    EXPECT_EQ(TakeBox(*dialog), "SNMP Trap Enterprise is compulsory field.");
    // The repeat limit is a whole number of seconds, 0 or more.
    SetTicks(*form.methods, {4});
    // Refused in turn: empty, negative, a fraction, an exponent, a word, a leading plus and hex.
    for (const char* typed : {"", "-1", "2.5", "1e3", "ten", "+5", "0x10"}) {
        form.repeatSeconds->clear();
        QTest::keyClicks(form.repeatSeconds, typed);
        form.pages->setCurrentIndex(1);
        save();
        const QString message = "Alarm repeat limit must be a whole number of seconds, 0 or more.";
        EXPECT_EQ(TakeBox(*dialog), message) << typed;
        EXPECT_EQ(dialog->Status().currentMessage(), message);
        // The save starts on page 1, and the dialog turns back to page 0 for the repeat limit.
        EXPECT_EQ(form.pages->currentIndex(), 0);
    }

    // Kernel and User Level with Critical and Error, forwarded only: no contact needed; blanks
    // around the repeat limit do no harm.
    form.source->setText("10.0.0.1");
    // Facilities 1 and 2, severities 3 and 4 and only method 4: the list shows them as
    // "Kernel/User Level", "Critical/Error" and "SysLog", with no contact needed.
    SetTicks(*form.facilities, {1, 2});
    SetTicks(*form.severities, {3, 4});
    SetTicks(*form.methods, {4});
    form.repeatSeconds->clear();
    QTest::keyClicks(form.repeatSeconds, " 30 ");
    save();
    EXPECT_EQ(dialog->Status().currentMessage(), "New filter rule has been saved.");
    EXPECT_EQ(form.pingResult->text(), "The IP / Domain is ok.");
    // After the save the form is cleared, and the repeat limit goes back to "0", while the stored
    // rule keeps 30, the blanks trimmed.
    EXPECT_EQ(form.repeatSeconds->text(), "0");
    ASSERT_EQ(dialog->Rules().rowCount(), 1);
    EXPECT_EQ(dialog->Rules().Row(0).mid(1),
              (QStringList{"10.0.0.1", "Kernel/User Level", "Critical/Error", "SysLog", "", "30",
                           "", "", "1", "", "Alarm"}));
    EXPECT_EQ(table.Query("select alarm_repeat_seconds from filtering")
                  .Integer(0, "alarm_repeat_seconds"),
              30);

    // The key: Kernel with Error again is taken, Kernel with Warning is free.
    form.source->setText("10.0.0.1");
    // Same address, facility and severity as the first rule, so the key is taken.
    SetTicks(*form.facilities, {1});
    SetTicks(*form.severities, {4});
    SetTicks(*form.methods, {4});
    save();
    EXPECT_EQ(TakeBox(*dialog),
              "Filtering rule (IP + Facility + Severity = Filtering rule key) must be unique.");
    // Switching only the severity to 5 gives a new key, so the save goes through.
    SetTicks(*form.severities, {5});
    save();
    EXPECT_EQ(dialog->Rules().rowCount(), 2);

    // A name that does not resolve cannot be saved; a host that stays silent can.
    form.source->setText("nohost.invalid");
    // A send failure refuses the save and shows the fake's reason after the message.
    SetTicks(*form.facilities, {1});
    SetTicks(*form.severities, {1});
    SetTicks(*form.methods, {4});
    save();
    EXPECT_EQ(TakeBox(*dialog), "The IP / Domain is not valid. : Name unknown");
    EXPECT_EQ(dialog->Rules().rowCount(), 2);
    const QString hostile = QString::fromUtf8("h\"o'st\\%_ü;");
    // A timeout only warns: the box says the address is not valid, but the rule is saved, as the
    // count of 3 shows.
    form.source->setText(hostile);
    save();
    EXPECT_EQ(TakeBox(*dialog), "The IP / Domain is not valid.");
    EXPECT_EQ(dialog->Rules().rowCount(), 3);
    // The hostile source comes back unchanged; facility tick 1 is stored in facility_sfKernel and
    // severity tick 1 in severity_slEmergency.
    EXPECT_EQ(QString::fromStdString(
                  table
                      .Query("select ip from filtering where facility_sfKernel=\"y\" and "
                             "severity_slEmergency=\"y\"")
                      .Text(0, "ip")),
              hostile);

    // Every facility and method, the group ticked: stored as its two members, no Trap OID needed.
    form.source->setText("*");
    // Row 0 of facilities and methods ticks all of them: the list's facility cell has 23 slashes,
    // that is 24 names.
    SetTicks(*form.facilities, {0});
    SetTicks(*form.severities, {1});
    SetTicks(*form.methods, {0});
    form.contacts->topLevelItem(0)->setCheckState(0, Qt::Checked);
    form.repeatSeconds->clear();
    QTest::keyClicks(form.repeatSeconds, "45");
    save();
    EXPECT_EQ(dialog->Status().currentMessage(), "New filter rule has been saved.");
    ASSERT_EQ(dialog->Rules().rowCount(), 4);
    // The list reads in walk order: the new rule, walked last, is at the bottom.
    EXPECT_EQ(dialog->Rules().Row(3).value(2).count('/'), 23);
    // The ticked group is stored as its two members.
    EXPECT_EQ(dialog->Rules().Row(3).value(5), "Ann,Ben");
    EXPECT_EQ(dialog->Rules().Row(3).value(6), "45");
    testing::SaveScreenshot(*dialog, "filtering_dialog");
    // The running engine alarms on the new rule once it has read it, to the group's member with
    // an address.
    ASSERT_TRUE(testing::ProcessUntil([&] { return !dialog->Reloading(); }));
    // PRI 0 is facility 0 (kernel), severity 0 (emergency), since PRI = facility × 8 + severity;
    // the "*" rule matches it and Email goes to Ann, the member with an email address.
    testing::SendLoopbackDatagram(engine.Reception().UdpPort(), "<0>kernel: disk on fire");
    ASSERT_TRUE(testing::ProcessUntil([&] { return window.Alarms().rowCount() == 1; }));
    EXPECT_EQ(window.Alarms().Row(0).value(3), "Email");
    EXPECT_EQ(window.Alarms().Row(0).value(4), "ann@example.com");

    // Loaded back, the group box is unticked and its members are ticked, since only the members
    // were stored.
    DoubleClickRow(*form.rules, 3);
    EXPECT_EQ(form.save->text(), "&Save Update");
    EXPECT_EQ(form.facilities->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(form.facilities->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(form.contacts->topLevelItem(0)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(form.contacts->topLevelItem(1)->checkState(0), Qt::Checked);
    EXPECT_EQ(dialog->Status().currentMessage(), "You can update or delete this filter rule.");
    EXPECT_EQ(form.repeatSeconds->text(), "45");
    form.repeatSeconds->clear();
    QTest::keyClicks(form.repeatSeconds, "0");
    save();
    EXPECT_EQ(dialog->Status().currentMessage(), "The filter rule has been updated.");
    EXPECT_EQ(dialog->Rules().Row(3).value(6), "0");
    EXPECT_EQ(table.Query("select alarm_repeat_seconds from filtering where ip=\"*\"")
                  .Integer(0, "alarm_repeat_seconds"),
              0);
    QTest::mouseClick(form.remove, Qt::LeftButton);
    ASSERT_TRUE(testing::DialogsSettled());
    EXPECT_EQ(dialog->Status().currentMessage(), "The filter rule has been deleted.");
    EXPECT_EQ(dialog->Rules().rowCount(), 3);
    // Only the deleted rule had contacts, so no contact rows remain.
    EXPECT_EQ(table.Query("select count(*) as n from filtering_contact").Integer(0, "n"), 0);
}

// While a save's ping runs, typing, ticking, Clear and Escape cannot change what is saved: what
// was checked is stored, and a dialog closed meanwhile stores nothing. The list's Delete beside
// the rules deletes nothing and says nothing.
TEST(FilteringDialog, APingingSaveStoresWhatWasCheckedAndDeleteNeedsARule) {
    // Outlives the manager, whose dialog's ping waits on it.
    std::counting_semaphore<> answers(0);
    // Declared after the semaphore, so the manager is destroyed first, while the semaphore still
    // exists.
    testing::ManagerOnScratchDatabase manager;
    ASSERT_NO_FATAL_FAILURE(manager.Start("filtering_ping"));
    SyslogEngine& engine = manager.Engine();
    MainWindow& window = manager.Window();
    // Each ping blocks until the test releases a permit, so the save stays pending as long as the
    // test needs.
    auto* dialog = new FilteringDialog(window, engine, [&answers](const std::string&) {
        answers.acquire();
        return platform::PingResult{platform::PingOutcome::kReply, {}};
    });
    dialog->show();
    ASSERT_TRUE(testing::DialogsSettled());
    Ui::FilteringDialog& form = dialog->Form();
    DatabaseConnection& table = EngineTestAccess::Database(engine).Connection();
    const auto count = [&] {
        return table.Query("select count(*) as n from filtering").Integer(0, "n");
    };

    QTest::keyClicks(form.source, "10.0.0.1");
    SetTicks(*form.facilities, {1});
    SetTicks(*form.severities, {4});
    SetTicks(*form.methods, {4});
    QTest::mouseClick(form.save, Qt::LeftButton);
    // The save is still waiting on its ping straight after the click.
    EXPECT_TRUE(dialog->Pinging());
    QTest::keyClicks(form.source, "9");
    // Down then Space would tick a severity; Clear would empty the form. None of this may reach
    // the pending save.
    form.severities->setFocus();
    QTest::keyClick(form.severities, Qt::Key_Down);
    QTest::keyClick(form.severities, Qt::Key_Space);
    QTest::mouseClick(form.clear, Qt::LeftButton);
    // One permit ends the first save's ping.
    answers.release();
    ASSERT_TRUE(testing::ProcessUntil([&] { return !dialog->Pinging(); }));
    ASSERT_TRUE(testing::DialogsSettled());
    EXPECT_EQ(dialog->Status().currentMessage(), "New filter rule has been saved.");
    const QueryResult stored =
        table.Query("select ip,severity_slError,severity_slWarning from filtering");
    ASSERT_EQ(stored.RowCount(), 1u);
    // Stored as checked at the click: the address without the typed "9", Error ticked and Warning
    // not.
    EXPECT_EQ(stored.Text(0, "ip"), "10.0.0.1");
    EXPECT_EQ(stored.Text(0, "severity_slError"), "y");
    EXPECT_EQ(stored.Text(0, "severity_slWarning"), "n");

    // A right click beside the one rule, then "Delete".
    QWidget& beside = *form.rules->viewport();
    // A point near the bottom of the viewport, below the only rule, so no row is under the click.
    const QPoint at(5, beside.height() - 5);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, beside.mapToGlobal(at));
    QApplication::sendEvent(&beside, &click);
    auto* menu = dialog->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    // The first action of the menu is Delete; with no rule under the click it neither deletes nor
    // changes the status.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[0]).center());
    ASSERT_TRUE(testing::DialogsSettled());
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(dialog->Status().currentMessage(), "New filter rule has been saved.");

    QTest::keyClicks(form.source, "10.0.0.2");
    SetTicks(*form.facilities, {2});
    SetTicks(*form.severities, {4});
    SetTicks(*form.methods, {4});
    QTest::mouseClick(form.save, Qt::LeftButton);
    // Escape while the second save is still pinging.
    QTest::keyClick(dialog, Qt::Key_Escape);
    // The rule is not saved yet: Escape asks before it drops it.
    for (QMessageBox* box : dialog->findChildren<QMessageBox*>()) {
        // Discard drops the unsaved rule and the dialog closes.
        if (box->isVisible()) {
            QTest::mouseClick(box->button(QMessageBox::Discard), Qt::LeftButton);
        }
    }
    EXPECT_FALSE(dialog->isVisible());
    // The ping ends only after the dialog has closed, so the second rule is never stored and the
    // count stays 1.
    answers.release();
    ASSERT_TRUE(testing::ProcessUntil([&] { return !dialog->Pinging(); }));
    ASSERT_TRUE(testing::DialogsSettled());
    EXPECT_EQ(count(), 1);
}

// Rules that look at the text, typed as a person does: a bad source or pattern is refused with
// its reason, a wildcard or block source is saved without a ping, an Ignore rule moved above the
// broad rule silences one interface, and the running engine follows the list's order.
TEST(FilteringDialog, PatternsIgnoreAndOrderAsTheEngineMatches) {
    testing::ManagerOnScratchDatabase manager;
    // An enabled Email method and a person, so a rule that alarms by Email can be saved.
    ASSERT_NO_FATAL_FAILURE(manager.Start("filtering_patterns", [](DatabaseConnection& table) {
        table.Execute(
            "insert into alarm_method (type,enable,ip,port) values (\"Email\",1,\"127.0.0.1\",1)");
        table.Execute(
            "insert into contact_person (name,email) values (\"Ann\",\"ann@example.com\")");
    }));
    SyslogEngine& engine = manager.Engine();
    MainWindow& window = manager.Window();
    // Records every host pinged, so the test can show wildcards and blocks are never pinged.
    std::vector<std::string> pinged;
    auto* dialog = new FilteringDialog(window, engine, [&pinged](const std::string& host) {
        pinged.push_back(host);
        return platform::PingResult{platform::PingOutcome::kReply, {}};
    });
    dialog->show();
    ASSERT_TRUE(testing::DialogsSettled());
    Ui::FilteringDialog& form = dialog->Form();
    // Retypes source, name and pattern and ticks row 0 of facilities and severities; methods and
    // the regex switch keep their state.
    const auto fill = [&](const QString& source, const QString& name, const QString& pattern) {
        Type(*form.source, source);
        Type(*form.ruleName, name);
        Type(*form.messagePattern, pattern);
        SetTicks(*form.facilities, {0});
        SetTicks(*form.severities, {0});
    };
    const auto save = [&] {
        QTest::mouseClick(form.save, Qt::LeftButton);
        EXPECT_TRUE(testing::ProcessUntil([&] { return !dialog->Pinging(); }));
        ASSERT_TRUE(testing::DialogsSettled());
    };

    // A prefix of 33 bits is refused with the reason: a block takes 0 to 32.
    fill("10.0.0.1/33", "links", "LINK-3-UPDOWN");
    save();
    EXPECT_EQ(TakeBox(*dialog),
              "IP / Domain cannot be used: \"10.0.0.1/33\" is no address block: "
              "the part after \"/\" must be a number of bits from 0 to 32.");
    fill("127.0.0.0/8, *.lab", "links", "(LINK-3-UPDOWN");
    // "(LINK-3-UPDOWN" has an unclosed parenthesis, so as a regular expression it is refused with
    // the reason after the lead text.
    QTest::mouseClick(form.patternRegex, Qt::LeftButton);
    save();
    EXPECT_TRUE(TakeBox(*dialog).startsWith("Message pattern cannot be used: "));
    EXPECT_EQ(form.pages->currentIndex(), 0);
    // The regex switch is turned off again, so the lower-case pattern is matched as plain text.
    QTest::mouseClick(form.patternRegex, Qt::LeftButton);
    Type(*form.messagePattern, "link-3-updown");
    SetTicks(*form.methods, {1});
    form.contacts->topLevelItem(0)->setCheckState(0, Qt::Checked);
    save();
    EXPECT_EQ(dialog->Status().currentMessage(), "New filter rule has been saved.");
    // A list of a block and a "*.lab" wildcard was saved without a single ping.
    EXPECT_TRUE(pinged.empty());

    // The same sender and flags with another text is another rule.
    fill("127.0.0.1", "quiet Gi0/1", "Interface Gi0/1,");
    form.action->setCurrentIndex(1);
    save();
    EXPECT_EQ(dialog->Status().currentMessage(), "New filter rule has been saved.");
    EXPECT_EQ(pinged, std::vector<std::string>{"127.0.0.1"});
    ASSERT_EQ(dialog->Rules().rowCount(), 2);
    EXPECT_EQ(dialog->Rules().Row(1).value(7), "quiet Gi0/1");

    // Clicked and moved up, the Ignore rule is walked first.
    form.rules->setCurrentIndex(dialog->Rules().index(1, 1));
    // The Ignore rule, selected in row 1, moves to row 0, ahead of the broad rule.
    QTest::mouseClick(form.moveUp, Qt::LeftButton);
    ASSERT_TRUE(testing::DialogsSettled());
    EXPECT_EQ(dialog->Rules().Row(0).value(7), "quiet Gi0/1");
    EXPECT_EQ(dialog->Rules().Row(1).value(7), "links");
    DoubleClickRow(*form.rules, 0);
    EXPECT_EQ(form.messagePattern->text(), "Interface Gi0/1,");
    EXPECT_EQ(form.action->currentText(), "Ignore");
    testing::SaveScreenshot(*dialog, "filtering_dialog_patterns");

    // Messages are sent only after the engine has read the new order.
    ASSERT_TRUE(testing::ProcessUntil([&] { return !dialog->Reloading(); }));
    const int port = engine.Reception().UdpPort();
    for (const char* message :
         {"<3>ifmgr[7]: %LINK-3-UPDOWN: Interface Gi0/1, changed state to down",
          "<3>ifmgr[7]: something else",
          "<3>ifmgr[7]: %LINK-3-UPDOWN: Interface Gi0/2, changed state to down"}) {
        testing::SendLoopbackDatagram(port, message);
    }
    ASSERT_TRUE(testing::ProcessUntil([&] { return window.Alarms().rowCount() == 1; }));
    EXPECT_TRUE(window.Alarms().Row(0).value(2).contains("Gi0/2"));
    EXPECT_EQ(window.Alarms().Row(0).value(6), "links");
    // A third interface gives a second alarm, proving the Ignore rule only takes Gi0/1.
    testing::SendLoopbackDatagram(port, "<3>ifmgr[7]: %LINK-3-UPDOWN: Interface Gi0/3, down");
    ASSERT_TRUE(testing::ProcessUntil([&] { return window.Alarms().rowCount() == 2; }));

    // Test tries the rule as typed, unsaved, on the four messages of the live list.
    ASSERT_TRUE(testing::ProcessUntil([&] { return window.Messages().rowCount() == 4; }));
    // Clear first, so the trial uses only what `fill` types and nothing from the loaded rule.
    QTest::mouseClick(form.clear, Qt::LeftButton);
    fill("*", "downs", "down");
    form.pages->setCurrentWidget(form.detailPage);
    testing::SaveScreenshot(*dialog, "filtering_dialog_detail");
    // Clicks Test and waits until the trial is over and its window exists.
    const auto test = [&] {
        QTest::mouseClick(form.testRule, Qt::LeftButton);
        EXPECT_TRUE(testing::ProcessUntil(
            [&] { return !dialog->Trying() && dialog->findChild<RuleTrialDialog*>() != nullptr; }));
        return dialog->findChild<RuleTrialDialog*>();
    };
    RuleTrialDialog* shown = test();
    ASSERT_NE(shown, nullptr);
    // Three of the four messages contain "down"; "something else" does not.
    EXPECT_EQ(shown->findChild<QLabel*>()->text(),
              "The rule would match 3 of the 4 messages in the live list.");
    std::vector<QString> takenBy;
    for (int row = 0; row < shown->Matches().topLevelItemCount(); ++row) {
        const QTreeWidgetItem& item = *shown->Matches().topLevelItem(row);
        EXPECT_EQ(item.text(1), "127.0.0.1");
        // The six characters after "Interface " (such as "Gi0/3,") with the rule that takes the
        // message.
        takenBy.push_back(item.text(2).section("Interface ", 1).left(6) + " " + item.text(3));
    }
    // Newest first; Gi0/1 is taken by the Ignore rule at position 1, the other two by "links" at
    // position 2, both saved rules ahead of the trial rule.
    EXPECT_EQ(takenBy, (std::vector<QString>{"Gi0/3, rule 2 \"links\"", "Gi0/2, rule 2 \"links\"",
                                             "Gi0/1, rule 1 \"quiet Gi0/1\""}));
    testing::SaveScreenshot(*shown, "filtering_rule_test");
    QTest::keyClick(shown, Qt::Key_Escape);
    EXPECT_TRUE(
        testing::ProcessUntil([&] { return dialog->findChild<RuleTrialDialog*>() == nullptr; }));

    // Only the "something else" message: taken by the rule itself. A pattern Hyperscan cannot
    // take is told, not tried.
    Type(*form.messagePattern, "something");
    shown = test();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->Matches().topLevelItemCount(), 1);
    // No saved rule takes "something else", so the trial rule itself is named.
    EXPECT_EQ(shown->Matches().topLevelItem(0)->text(3), "this rule");
    QTest::keyClick(shown, Qt::Key_Escape);
    EXPECT_TRUE(
        testing::ProcessUntil([&] { return dialog->findChild<RuleTrialDialog*>() == nullptr; }));
    Type(*form.messagePattern, "(down");
    // `fill` left the regex switch off, so this click turns it on and "(down" is read as a regular
    // expression.
    QTest::mouseClick(form.patternRegex, Qt::LeftButton);
    shown = test();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->findChild<QLabel*>()->text().startsWith("The rule cannot be tested: "));
    QTest::keyClick(shown, Qt::Key_Escape);
}

}  // namespace
}  // namespace trevalon
