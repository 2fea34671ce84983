/*
 * These tests run the manager's main window against a real engine, with loopback sockets, a
 * loopback web server and scratch databases. They drive the window through menus, keys, mouse
 * clicks and published settings, and check its rows, status bar and log. Each test writes
 * SysInit.ini before it reads installation.Settings() for the engine, then Bootstrap and the
 * schedule start reception. Most tests need a database server. The tray test and the tool bar test
 * build the engine without one. The last test checks how PublishedVersion reads a version XML body
 * without any window.
 */
#include "manager/main_window/main_window.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMovie>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

#include <filesystem>

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "manager/main_window/closing_window.h"
#include "manager/main_window/help_window.h"
#include "manager/main_window/qt_owner_loop.h"
#include "manager/main_window/version_check.h"
#include "tests/engine/database/test_database_server.h"
#include "tests/engine/http_sms/http_test_peer.h"
#include "tests/manager/gui_test_support.h"
#include "tests/support/loopback_ports.h"
#include "tests/support/temp_installation.h"

namespace trevalon {
namespace {

using namespace std::chrono_literals;
using testing::ProcessUntil;
using testing::SaveScreenshot;

// The manager's window on an engine of its own: started by the initialisation, fed by real
// datagrams, cleared and stopped from its menus.
TEST(MainWindow, ShowsReceivedMessagesNewestOnTopAndSwitchesReceptionFromItsMenu) {
    testing::GuiApplication();
    testing::TempInstallation installation;
    testing::RequireServer(installation);
    testing::ScratchDatabase database(testing::TestDatabaseName("manager"), false);
    // SysLogPort=0 leaves the port choice to the socket layer, which is why the test later reads
    // the bound port from Reception().UdpPort(). ShowLogItem=2 is the cap of two rows that the
    // checks below rely on.
    testing::WriteWholeFile(installation.ConfFolder() + "SysInit.ini",
                            "[System]\nSysLogPort=0\nShowLogItem=2\n[Message]\nKernel=Red\n" +
                                testing::TestDatabaseAccountSection());
    QtOwnerLoop loop;
    SyslogEngine engine(loop, installation.Settings(), PipelineVariant::Manager(),
                        EngineTimings{20ms, 20ms, 1h, 1h}, database.Name());
    MainWindow window(engine);
    // Bootstrap comes after the window is built, so the window already exists when the engine
    // starts up.
    ASSERT_TRUE(engine.Bootstrap());
    window.resize(900, 600);
    window.show();
    // Reception has started once the schedule is armed: Start is greyed and Stop offered.
    ASSERT_TRUE(ProcessUntil([&] { return engine.ScheduleArmed(); }));
    EXPECT_FALSE(window.Menus().start->isEnabled());
    EXPECT_TRUE(window.Menus().stop->isEnabled());
    EXPECT_EQ(window.statusBar()->currentMessage(), "Trevalon starts.");

    const std::uint16_t port = engine.Reception().UdpPort();
    // The priority values decode as facility times 8 plus severity. <0> is kernel emergency. <13>
    // is 1*8+5, which is User Level, Notice, as the CSV below shows.
    testing::SendLoopbackDatagram(port, "<0>Mar  1 10:15:00 first kernel: one");
    testing::SendLoopbackDatagram(port, "<13>Mar  1 10:15:01 second app: two");
    // Ampersand and tags test that the text reaches the list and the CSV as plain characters.
    testing::SendLoopbackDatagram(port, "<13>Mar  1 10:15:02 third app: three & <b>four</b>");
    // The wait ends only when the cap is full and the newest message sits on top.
    ASSERT_TRUE(ProcessUntil([&] {
        return window.Messages().rowCount() == 2 &&
               window.Messages().Row(0).value(4).contains("three");
    }));
    // The rows go to the engine's own database, never to the machine's.
    EXPECT_TRUE(ProcessUntil([&] {
        // All three messages are stored, although the window keeps only two.
        return database.Admin()
                   .Query("select count(*) as n from " + database.Name() + ".syslog")
                   .Integer(0, "n") == 3;
    }));
    // The cap of two keeps the two newest, newest on top.
    EXPECT_EQ(window.Messages().Row(1).value(4), " two");
    // Column 1 holds the host. Column 4 holds the message, with the space left after "app:".
    EXPECT_EQ(window.Messages().Row(0).value(1), "third");
    EXPECT_EQ(window.Messages()
                  .data(window.Messages().index(1, 0), Qt::BackgroundRole)
                  .value<QBrush>()
                  .color(),
              QColor(0xB7, 0xB7, 0xFF));
    SaveScreenshot(window, "main_window");

    // Both rows selected with the mouse, then exported from the list's context menu.
    QTreeView& list = window.MessageList();
    // A plain click selects row 0 and a Ctrl click adds row 1, so the export covers both rows.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualRect(window.Messages().index(0, 0)).center());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list.visualRect(window.Messages().index(1, 0)).center());
    QString askedTitle;
    // This replaces the file dialog. The returned path has no extension, and the export writes
    // rows.csv, so ".csv" is added.
    window.SetSavePathChooser([&](const QString& title, const QString&, const QString&) {
        askedTitle = title;
        return QString::fromStdString(installation.LogFolder() + "rows");
    });
    // Only the first action of each submenu is triggered, and only the export's effect is checked.
    for (QAction* action : window.MessageMenu().actions()) {
        if (action->menu() != nullptr) {
            action->menu()->actions().value(0)->trigger();
        }
    }
    EXPECT_EQ(askedTitle, "Please select exporting csv file path.");
    // Rows come out in view order, newest first, with CRLF endings. Fields with spaces are quoted,
    // while "third" and Notice are not.
    EXPECT_EQ(testing::ReadWholeFile(installation.LogFolder() + "rows.csv"),
              "\"" + window.Messages().Row(0).value(0).toStdString() +
                  "\",third,\"User Level\",Notice,\" three & <b>four</b>\"\r\n\"" +
                  window.Messages().Row(1).value(0).toStdString() +
                  "\",second,\"User Level\",Notice,\" two\"\r\n");
    EXPECT_EQ(window.statusBar()->currentMessage(), "Export data completed successfully.");

    // A double click shows the message beside the list, a double click on it hides it again.
    const QPoint second = list.visualRect(window.Messages().index(1, 2)).center();
    // A single click first makes row 1 current, and then the double click opens the details panel.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, second);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, second);
    EXPECT_TRUE(window.DetailsPanel().isVisible());
    SaveScreenshot(window, "main_window_details");
    QTest::mouseDClick(&window.DetailsPanel(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(window.DetailsPanel().isVisible());

    // Clearing empties the window's model, and Stop then closes the UDP listener.
    window.Menus().clearSysLog->trigger();
    EXPECT_EQ(window.Messages().rowCount(), 0);
    window.Menus().stop->trigger();
    EXPECT_FALSE(engine.UdpListenerActive());
    EXPECT_TRUE(window.Menus().start->isEnabled());
    EXPECT_EQ(window.statusBar()->currentMessage(), "Trevalon stops.");
    // The operator's Stop holds until Start, whatever the schedule says.
    EXPECT_FALSE(engine.ScheduleArmed());

    // Changed settings reach the window as they are published.
    EngineSettings changed = *engine.Settings();
    // The window follows a published copy of the settings in both the bar and its menu check.
    changed.System.ShowFunctionBar = false;
    engine.PublishSettings(changed);
    EXPECT_FALSE(window.FunctionBar().isVisible());
    EXPECT_FALSE(window.Menus().functionBar->isChecked());
}

// Start is not offered, and not taken by its keys, before the engine can receive; a UDP port
// another socket holds is one line in the status bar and the log while TCP receives, Stop and
// Start keep working, and F7 stays as the user pressed it when settings are published again.
TEST(MainWindow, StartWaitsForTheEngineAndABusyPortIsOneLine) {
    testing::GuiApplication();
    testing::TempInstallation installation;
    testing::RequireServer(installation);
    testing::ScratchDatabase database(testing::TestDatabaseName("busy_port"), false);
    std::uint16_t held = 0;
    // The bound descriptor stays open until close() below, so the engine's bind on port held keeps
    // failing.
    const int holder = testing::BindLoopbackSocket(SOCK_DGRAM, held);
    const QString busy = QString::number(held);
    // The busy UDP port is paired with TCP on an OS-chosen port, so reception can start partly.
    testing::WriteWholeFile(installation.ConfFolder() + "SysInit.ini",
                            "[System]\nSysLogPort=" + busy.toStdString() +
                                "\nSysLogTCPEnable=1\nSysLogTCPPort=0\n" +
                                testing::TestDatabaseAccountSection());
    QtOwnerLoop loop;
    SyslogEngine engine(loop, installation.Settings(), PipelineVariant::Manager(),
                        EngineTimings{20ms, 20ms, 1h, 1h}, database.Name());
    MainWindow window(engine);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Before Bootstrap, neither the menu, nor its Ctrl+Alt+S shortcut, nor a direct StartReceivers
    // call starts TCP.
    EXPECT_FALSE(window.Menus().start->isEnabled());
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    engine.StartReceivers();
    EXPECT_FALSE(engine.Reception().TcpListenerActive());

    // Once the schedule arms, the failed UDP bind shows as the status line, while TCP is
    // receiving.
    ASSERT_TRUE(engine.Bootstrap());
    ASSERT_TRUE(ProcessUntil([&] { return engine.ScheduleArmed(); }));
    const QString line = QString("UDP port %1: address already in use").arg(busy);
    EXPECT_EQ(window.statusBar()->currentMessage(), line);
    const QString tcp = QString::number(engine.Reception().TcpPort());
    // The summary finds the status-bar label that starts with "UDP", or returns an empty string.
    const auto summary = [&] {
        for (QLabel* label : window.statusBar()->findChildren<QLabel*>()) {
            if (label->text().startsWith("UDP")) {
                return label->text();
            }
        }
        return QString();
    };
    EXPECT_EQ(summary(), QString("UDP %1 stopped, TCP %2 receiving").arg(busy, tcp));
    // Start stays offered because UDP is still stopped, and Stop because TCP runs.
    EXPECT_TRUE(window.Menus().start->isEnabled());
    EXPECT_TRUE(window.Menus().stop->isEnabled());

    QTest::keyClick(&window, Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(window.statusBar()->currentMessage(), "Trevalon stops.");
    // The port is still held, so this second start shows the same line again.
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(window.statusBar()->currentMessage(), line);
    // Freeing the port lets the next start succeed completely.
    close(holder);
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(window.statusBar()->currentMessage(), "Trevalon starts.");
    EXPECT_FALSE(window.Menus().start->isEnabled());
    EXPECT_TRUE(engine.UdpListenerActive());
    const std::string log = testing::DiagnosticLogText(installation);
    // With find equal to rfind, the line is logged at most once, even after the failed restart.
    // The next check proves it is logged once, as an error.
    EXPECT_EQ(log.find(line.toStdString()), log.rfind(line.toStdString())) << log;
    EXPECT_NE(log.find("[ERROR] " + line.toStdString()), std::string::npos) << log;

    // F7 hides the bar. Republishing unchanged settings must keep it hidden.
    QTest::keyClick(&window, Qt::Key_F7);
    EXPECT_FALSE(window.FunctionBar().isVisible());
    engine.PublishSettings(*engine.Settings());
    EXPECT_FALSE(window.FunctionBar().isVisible());
    SaveScreenshot(window, "main_window_busy_port");
}

// In a cluster the status bar names this node and the leader as the lease changes hands: this
// node leads alone, follows while another node's lease runs, and leads again once that expired.
TEST(MainWindow, StatusBarNamesTheClusterNodeAndItsLeader) {
    testing::GuiApplication();
    testing::TempInstallation installation;
    testing::RequireServer(installation);
    testing::ScratchDatabase database(testing::TestDatabaseName("manager_cluster"), false);
    // With clustering on and no other node, node-a takes the lease itself.
    testing::WriteWholeFile(installation.ConfFolder() + "SysInit.ini",
                            "[System]\nSysLogPort=0\nClusterEnable=1\nClusterNodeName=node-a\n" +
                                testing::TestDatabaseAccountSection());
    QtOwnerLoop loop;
    SyslogEngine engine(loop, installation.Settings(), PipelineVariant::Manager(),
                        EngineTimings{20ms, 20ms, 1h, 1h}, database.Name());
    MainWindow window(engine);
    ASSERT_TRUE(engine.Bootstrap());
    window.resize(900, 600);
    window.show();
    // Only visible labels count, so a hidden cluster label reads as an empty string.
    const auto cluster = [&] {
        for (QLabel* label : window.statusBar()->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text().startsWith("Cluster")) {
                return label->text();
            }
        }
        return QString();
    };
    ASSERT_TRUE(ProcessUntil([&] { return cluster() == "Cluster node node-a, leader node-a"; }))
        << cluster().toStdString();
    // The updates run in order. The first hands the lease to node-b for an hour, so node-a
    // follows. The second only moves the expiry one second into the past, keeping node-b as
    // holder, and node-a leads again.
    for (const auto& [lease, leader] :
         {std::pair{"holder = \"node-b\", expires = NOW(6) + INTERVAL 1 HOUR", "node-b"},
          std::pair{"expires = NOW(6) - INTERVAL 1 SECOND", "node-a"}}) {
        database.Admin().Execute("UPDATE " + database.Name() + ".cluster_lease SET " + lease);
        const QString shown = QString("Cluster node node-a, leader ") + leader;
        EXPECT_TRUE(ProcessUntil([&] { return cluster() == shown; })) << cluster().toStdString();
        // Each screenshot is named after the leader shown.
        SaveScreenshot(window, QString("main_window_cluster_") + leader);
    }
}

// The tray menu in its order with the About item following the window's action, and the closing
// window turning its pictures.
TEST(MainWindow, TrayMenuAndClosingWindow) {
    testing::GuiApplication();
    testing::TempInstallation installation;
    QtOwnerLoop loop;
    // This engine has no timings or database name, and no server is required for the tray menu.
    SyslogEngine engine(loop, installation.Settings(), PipelineVariant::Manager());
    MainWindow window(engine);
    QStringList items;
    for (QAction* action : window.TrayMenu().actions()) {
        // Separators are listed as "-" so the order of groups is checked too.
        items << (action->isSeparator() ? "-" : action->text());
    }
    EXPECT_EQ(items, (QStringList{"Show", "Hide", "-", "Trevalon Help", "-", "Varnholt Home Page",
                                  "FAQ Page", "-", "About...", "-", "Close"}));
    // Index 8 counts Show 0, Hide 1, -, Help 3, -, Home 5, FAQ 6, - and then About 8. It is
    // enabled because the window's about action is.
    window.Menus().about->setEnabled(true);
    EXPECT_TRUE(window.TrayMenu().actions().value(8)->isEnabled());
    // The menu pops up only for the screenshot, then closes.
    window.TrayMenu().popup(QPoint(100, 100));
    SaveScreenshot(window.TrayMenu(), "tray_menu");
    window.TrayMenu().close();

    ClosingWindow closing(&window);
    closing.show();
    // The picture index must change on its own, proving the closing window animates.
    const int first = closing.Picture();
    EXPECT_TRUE(ProcessUntil([&] { return closing.Picture() != first; }));
    SaveScreenshot(closing, "closing_window");
}

// The tool bar as the user sees it, the help set opened with F12 (and ERR00003 without it), the
// animation started by activation, and the version check against a loopback web server.
TEST(MainWindow, ToolBarHelpAnimationAndVersionCheck) {
    testing::GuiApplication();
    testing::TempInstallation installation;
    // The help folder gets an index page, and bin gets the animation that activation loads.
    std::filesystem::create_directories(installation.AppPath() + "/help");
    std::filesystem::create_directories(installation.AppPath() + "/bin");
    testing::WriteWholeFile(installation.AppPath() + "/help/index.htm",
                            "<html><body><h1>Contents</h1>"
                            "<a href=\"emailalarm.htm\">E-mail</a></body></html>");
    std::filesystem::copy_file(TREVALON_ANIMATION_FILE,
                               installation.AppPath() + "/bin/Varnholt.gif");
    // The server gives every request the same reply. Leading spaces, a newline, an Other product
    // with 9.9 and a padded Trevalon version test what the check reads.
    testing::HttpTestPeer web([](const testing::HttpRequestRecord&, std::size_t) {
        return testing::HttpReply{
            testing::HttpResponse(200, "OK", "Content-Type: text/xml\r\n",
                                  "  <products><Other><version>9.9</version></Other>"
                                  "<Trevalon><version> 4.2.0 </version></Trevalon></products>\n")};
    });
    EngineSettings settings = installation.Settings();
    // The URL has no scheme, and its path comes back in the request line checked below.
    settings.System.VersionCheckURL = "127.0.0.1:" + std::to_string(web.Port()) + "/version.xml";
    QtOwnerLoop loop;
    SyslogEngine engine(loop, settings, PipelineVariant::Manager());
    MainWindow window(engine);
    window.show();

    QStringList buttons;
    // Separators and empty texts are skipped, and & mnemonic marks are removed before comparing.
    for (QAction* action : window.FunctionBar().actions()) {
        if (!action->isSeparator() && !action->text().isEmpty()) {
            buttons << action->text().remove('&');
        }
    }
    EXPECT_EQ(buttons, (QStringList{"Scheduling", "Start", "Stop", "Clear Log", "Alarm",
                                    "Filtering", "Chart", "Incidents", "General"}));
    // Disabling the main controls greys Start's tool button but leaves the animation enabled.
    window.EnableMainControls(false);
    EXPECT_FALSE(window.FunctionBar().widgetForAction(window.Menus().start)->isEnabled());
    EXPECT_TRUE(window.Animation().isEnabled());
    window.EnableMainControls(true);

    window.activateWindow();
    // The movie exists only after activation, and it runs the copied gif's 12 frames.
    ASSERT_TRUE(ProcessUntil([&] { return window.Animation().movie() != nullptr; }));
    EXPECT_EQ(window.Animation().movie()->frameCount(), 12);
    EXPECT_EQ(window.Animation().movie()->state(), QMovie::Running);
    SaveScreenshot(window, "main_window_tool_bar");

    // F12 opens the help window on index.htm, whose text starts with its heading.
    QTest::keyClick(&window, Qt::Key_F12);
    ASSERT_NE(window.Help(), nullptr);
    EXPECT_TRUE(window.Help()->isVisible());
    EXPECT_TRUE(window.Help()->Browser().toPlainText().startsWith("Contents"));
    SaveScreenshot(*window.Help(), "help_window");

    std::filesystem::remove_all(installation.AppPath() + "/help");
    // The window must be active again so the second F12 reaches it.
    window.activateWindow();
    ASSERT_TRUE(ProcessUntil([&] { return window.isActiveWindow(); }));
    QString warning;
    // This timer is queued before the key. It runs once events are processed, and if a modal
    // warning box is open, it reads the text and closes the box.
    QTimer::singleShot(0, [&warning] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr) {
            warning = box->text();
            box->close();
        }
    });
    QTest::keyClick(&window, Qt::Key_F12);
    EXPECT_EQ(warning, "ERR00003 : Help file not found.");

    QAction* download = window.Menus().downloadNewVersion;
    // The download item stays hidden until a version check has read a reply.
    EXPECT_FALSE(download->isVisible());
    window.CheckForNewVersion();
    ASSERT_TRUE(ProcessUntil([&] { return download->isVisible(); }));
    // The check sent exactly one request, with the path from the URL and these two headers.
    const std::vector<testing::HttpRequestRecord> requests = web.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].RequestLine(), "GET /version.xml HTTP/1.1");
    EXPECT_EQ(requests[0].Header("User-Agent"), "Mozilla/3.0");
    EXPECT_EQ(requests[0].Header("Accept"), "text/html, */*");
}

// PublishedVersion looks only at direct children of the document element, and the first element
// named after the product decides. It returns the trimmed version, an empty string when that
// element lacks a version or the product is nested deeper, and nullopt when the body is not
// well-formed XML, such as an unclosed root, plain text or an empty body.
TEST(VersionCheck, PublishedVersionWalksTheDocumentElementsChildren) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"<v><Trevalon><version>4.1.0</version></Trevalon></v>", "4.1.0"},
        {"<v><Other/><Trevalon><notes/><version>\n 5.0 \n</version></Trevalon></v>", "5.0"},
        // The first product element counts, even without a version.
        {"<v><Trevalon/><Trevalon><version>6</version></Trevalon></v>", ""},
        {"<v><other><Trevalon><version>7</version></Trevalon></other></v>", ""},
        {"<v><Trevalon><version>4.1.0</version></Trevalon>", std::nullopt},
        {"Service Unavailable", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [body, expected] : cases) {
        // The body is streamed with each failure so the failing case is named.
        EXPECT_EQ(PublishedVersion(body, "Trevalon"), expected) << body;
    }
}

}  // namespace
}  // namespace trevalon
