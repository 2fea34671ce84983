#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "foundation/program_end.h"
#include "manager/incidents/incidents_window.h"
#include "manager/main_window/byte_text.h"
#include "manager/main_window/main_window.h"
#include "manager/main_window/qt_owner_loop.h"
#include "manager/program/dialog_menu.h"
#include "tests/engine/database/test_database_server.h"
#include "tests/manager/gui_test_support.h"
#include "tests/support/engine_test_access.h"
#include "tests/support/loopback_ports.h"
#include "tests/support/temp_installation.h"
#include "tests/support/udp_receiver.h"

namespace trevalon {
namespace {

using namespace std::chrono_literals;

// A manager on a scratch database whose rule opens an incident for an interface going down, paged
// by forwarding to a receiver of the test's own; the operator logged in is Ana.
class IncidentsWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::GuiApplication();
        qputenv("USER", "Ana");
        ASSERT_NO_FATAL_FAILURE(testing::RequireServer(installation_));
        database_ = std::make_unique<testing::ScratchDatabase>(
            testing::TestDatabaseName("incident_window"), false);
        testing::WriteWholeFile(installation_.ConfFolder() + "SysInit.ini",
                                "[System]\nSysLogPort=0\nInitStart=1\nSysLogUDPEnable=1\n"
                                "SysLogTCPEnable=0\nSysLogMessageIPType=1\n" +
                                    testing::TestDatabaseAccountSection());
        // The initialisation runs when the test has made its rule.
        engine_ = std::make_unique<SyslogEngine>(loop_, installation_.Settings(),
                                                 PipelineVariant::Manager(),
                                                 EngineTimings{1h, 1h, 1h, 1h}, database_->Name());
        window_ = std::make_unique<MainWindow>(*engine_);
        WireDialogs(*window_, *engine_);
        ASSERT_TRUE(engine_->Bootstrap());
        DatabaseConnection& table = EngineTestAccess::Database(*engine_).Connection();
        table.Execute(testing::InsertRuleForEveryMessage(
            "filtering", "alarm_syslog,ip,name,message_pattern,opens_incidents,recovery_pattern",
            "\"y\",\"*\",\"links\",\"changed state to down\",\"y\",\"changed state to up\""));
        table.Execute(
            "insert into alarm_method (type,enable,ip,port) values (\"SysLog\",1,\"127.0.0.1\"," +
            std::to_string(paged_.Port()) + ")");
        engine_->Initialise();
        ASSERT_TRUE(engine_->Reception().UdpListenerActive());
        window_->show();
    }

    void TearDown() override { ClearProgramEndRequest(); }

    std::string Stored(const std::string& select) {
        return database_->Admin()
            .Query("SELECT " + select + " AS v FROM " + database_->Name() + ".incident")
            .Text(0, "v");
    }

    std::string StoredNote() {
        const auto notes =
            database_->Admin().Query("SELECT HEX(text) AS v FROM " + database_->Name() +
                                     ".incident_history WHERE event=\"note\" AND actor=\"Bo\"");
        return notes.RowCount() == 1 ? notes.Text(0, "v") : std::string();
    }

    testing::TempInstallation installation_;
    std::unique_ptr<testing::ScratchDatabase> database_;
    testing::UdpReceiver paged_;
    QtOwnerLoop loop_;
    std::unique_ptr<SyslogEngine> engine_;
    std::unique_ptr<MainWindow> window_;
};

// The tool button opens the window; an interface going down shows as an open incident, which the
// keys select and acknowledge in Ana's name, in the window and in the store; a note pasted with
// quotes, semicolons and a byte that is no UTF-8 is stored as pasted, in the name the Options
// give; Escape closes the window.
TEST_F(IncidentsWindowTest, AcknowledgedByKeysAndNotedExactly) {
    QAction* button = nullptr;
    for (QAction* action : window_->FunctionBar().actions()) {
        if (action->text() == "Incidents") {
            button = action;
        }
    }
    ASSERT_NE(button, nullptr);
    button->trigger();
    IncidentsWindow* incidents = window_->findChild<IncidentsWindow*>();
    ASSERT_NE(incidents, nullptr);
    ASSERT_TRUE(incidents->isVisible());
    EXPECT_FALSE(window_->menuBar()->isEnabled());

    testing::SendLoopbackDatagram(engine_->Reception().UdpPort(),
                                  "<134>Dec 13 07:15:02 sw1 app: Interface Gi0/1, changed state "
                                  "to down");
    ASSERT_TRUE(testing::ProcessUntil([&] { return incidents->Rows().rowCount() == 1; }));
    const auto cell = [&](int column) {
        return incidents->Rows().index(0, column).data().toString();
    };
    EXPECT_EQ(cell(0), "Open");
    EXPECT_EQ(cell(2), "links");
    EXPECT_EQ(cell(3), "sw1");
    EXPECT_EQ(cell(6), "1");
    EXPECT_EQ(cell(7), "0");
    EXPECT_EQ(cell(8), " Interface Gi0/1, changed state to down");
    EXPECT_FALSE(incidents->AcknowledgeAction().isEnabled());

    QTest::keyClick(&incidents->List(), Qt::Key_Down);
    EXPECT_TRUE(incidents->AcknowledgeAction().isEnabled());
    QTest::keyClick(&incidents->List(), Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(cell(0), "Acknowledged");
    EXPECT_EQ(cell(9), "Ana");
    EXPECT_FALSE(incidents->AcknowledgeAction().isEnabled());
    EXPECT_TRUE(testing::ProcessUntil(
        [&] { return Stored("concat(state,'/',acknowledged_by)") == "Acknowledged/Ana"; }));
    // The page went out before; the acknowledgement follows it to those paged.
    EXPECT_TRUE(paged_.Receive().ends_with("(incident 1)"));
    EXPECT_TRUE(paged_.Receive().ends_with("Incident 1 acknowledged by Ana (manager)"));
    // A refresh keeps the selection.
    incidents->Refresh();
    EXPECT_TRUE(incidents->NoteAction().isEnabled());
    testing::SaveScreenshot(*incidents, "incidents_window");

    // A name given in the Options signs from the next action on.
    EngineSettings settings = *engine_->Settings();
    settings.Alarming.IncidentOperator = "Bo";
    engine_->PublishSettings(settings);
    const std::string note = "Ana said \"it's the SFP\"; swapped it; port Gi0/1 \xE9t\xE9";
    QGuiApplication::clipboard()->setText(ByteText(note));
    QTest::keyClick(&incidents->List(), Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    QInputDialog* input = incidents->NoteInput();
    ASSERT_NE(input, nullptr);
    auto* field = input->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(testing::ProcessUntil([&] {
        return StoredNote() == QByteArray::fromStdString(note).toHex().toUpper().toStdString();
    }));

    QTest::keyClick(incidents, Qt::Key_Escape);
    EXPECT_FALSE(incidents->isVisible());
    EXPECT_TRUE(window_->menuBar()->isEnabled());
}

// Show: All lists the incident the recovery resolved below the one opened after it, which counts
// it as a flap; of the resolved one only the history can be shown, by keys: its opening with a
// byte that is no UTF-8, and its recovery. One resolved while all are shown stays listed.
TEST_F(IncidentsWindowTest, AllShowsTheResolvedWithTheirHistoryAndFlaps) {
    auto* incidents = testing::OpenDialog<IncidentsWindow>(*window_, "Incidents");
    ASSERT_NE(incidents, nullptr);
    const std::string down = "<134>Dec 13 07:15:02 sw1 app: Port \xE9t\xE9 changed state to down";
    for (const char* message :
         {down.c_str(), "<134>Dec 13 07:15:03 sw1 app: Port changed state to up", down.c_str()}) {
        testing::SendLoopbackDatagram(engine_->Reception().UdpPort(), message);
    }
    ASSERT_TRUE(testing::ProcessUntil(
        [&] { return incidents->Rows().rowCount() == 1 && incidents->Rows().At(0).id == 2; }));
    const auto cell = [&](int row, int column) {
        return incidents->Rows().index(row, column).data().toString();
    };
    EXPECT_EQ(incidents->Rows().headerData(7, Qt::Horizontal, Qt::DisplayRole).toString(), "Flaps");
    EXPECT_EQ(cell(0, 7), "1");

    QTest::keyClick(incidents, Qt::Key_S, Qt::AltModifier);
    ASSERT_TRUE(incidents->Filter().hasFocus());
    QTest::keyClick(&incidents->Filter(), Qt::Key_Down);
    EXPECT_EQ(incidents->Filter().currentText(), "All");
    ASSERT_TRUE(testing::ProcessUntil([&] { return incidents->Rows().rowCount() == 2; }));
    EXPECT_EQ(cell(1, 0), "Resolved");
    EXPECT_EQ(cell(1, 1), "1");
    EXPECT_EQ(cell(1, 7), "0");
    incidents->List().setFocus();
    QTest::keyClick(&incidents->List(), Qt::Key_End);
    EXPECT_FALSE(incidents->AcknowledgeAction().isEnabled());
    EXPECT_FALSE(incidents->ResolveAction().isEnabled());
    EXPECT_FALSE(incidents->NoteAction().isEnabled());
    ASSERT_TRUE(incidents->HistoryAction().isEnabled());
    testing::SaveScreenshot(*incidents, "incidents_window_all");

    QTest::keyClick(&incidents->List(), Qt::Key_H, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(testing::ProcessUntil([&] { return incidents->History() != nullptr; }));
    QTreeWidget& lines = incidents->History()->Lines();
    ASSERT_EQ(lines.topLevelItemCount(), 2);
    EXPECT_EQ(lines.topLevelItem(0)->text(1), "Opened");
    EXPECT_EQ(TextBytes(lines.topLevelItem(0)->text(3)), " Port \xE9t\xE9 changed state to down");
    EXPECT_EQ(lines.topLevelItem(1)->text(1), "Resolved");
    EXPECT_TRUE(lines.topLevelItem(1)->text(3).startsWith("recovery message from sw1 at "));
    testing::SaveScreenshot(*incidents->History(), "incident_history");
    QTest::keyClick(&lines, Qt::Key_Escape);
    EXPECT_TRUE(testing::ProcessUntil([&] { return incidents->History() == nullptr; }));
    // A window system gives the focus back to the window; the offscreen platform does not.
    incidents->activateWindow();
    ASSERT_TRUE(testing::ProcessUntil([&] { return incidents->isActiveWindow(); }));

    QTest::keyClick(&incidents->List(), Qt::Key_Home);
    QTest::keyClick(&incidents->List(), Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(testing::ProcessUntil([&] {
        return incidents->Rows().rowCount() == 2 && cell(0, 0) == "Resolved" && cell(0, 1) == "2";
    }));
}

}  // namespace
}  // namespace trevalon
