// What the manager's dialogs store is what the service alarms by: the alarm methods, contacts
// and a rule made in the dialogs, then the built TrevalonService started on that database, on a
// MariaDB server of the test's own.

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

#include <chrono>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "foundation/settings_file.h"
#include "manager/dialogs/alarm_options_dialog.h"
#include "manager/dialogs/contacts_dialog.h"
#include "manager/dialogs/filtering_dialog.h"
#include "manager/main_window/main_window.h"
#include "manager/main_window/qt_owner_loop.h"
#include "manager/program/dialog_menu.h"
#include "tests/engine/database/test_database_server.h"
#include "tests/manager/dialogs/dialogs_settled.h"
#include "tests/manager/gui_test_support.h"
#include "tests/support/loopback_ports.h"
#include "tests/support/program_process.h"
#include "tests/support/scripted_line_server.h"
#include "tests/support/udp_receiver.h"
#include "ui_alarm_options_dialog.h"
#include "ui_filtering_dialog.h"

namespace trevalon {
namespace {

using namespace std::chrono_literals;

// An SMTP server that accepts one message and keeps the dialogue.
testing::ScriptedLineServer::Script AcceptOneMessage() {
    // Greets the client, answers DATA with 354, reads the body up to the lone "." and answers 250.
    // It answers QUIT with 221 and returns, and every other line with 250. It also stops when
    // ReadLine yields nothing.
    return [](testing::ScriptedConnection& connection) {
        connection.Reply("220 mail.test ESMTP");
        while (const auto line = connection.ReadLine()) {
            // rfind with position 0 only tests whether the line starts with "DATA".
            if (line->rfind("DATA", 0) == 0) {
                connection.Reply("354 go ahead");
                while (const auto body = connection.ReadLine()) {
                    if (*body == ".") {
                        break;
                    }
                }
                connection.Reply("250 queued");
            } else if (line->rfind("QUIT", 0) == 0) {
                connection.Reply("221 bye");
                return;
            } else {
                connection.Reply("250 ok");
            }
        }
    };
}

TEST(DialogsToService, ARuleContactsAndMethodsMadeInTheDialogsMakeTheServiceAlarmExactlyThem) {
    // The QApplication must exist before any widget is built.
    testing::GuiApplication();
    testing::TempInstallation installation;
    installation.InstallDriverLibrary();
    testing::PrivateDatabaseServer server;
    testing::CreateSystemDatabase(server);
    // The settings file points the engine at the test's own database server. The receiving port is
    // not fixed here: it is read back from the running service below.
    testing::WriteWholeFile(
        installation.ConfFolder() + "SysInit.ini",
        "[System]\nSysLogPort=0\nSysLogTCPEnable=0\n" + server.SettingsSection());
    EngineSettings settings = installation.Settings();
    ReadSettingsFile(settings);
    // The process id makes the names and the message unique to this run, so the transcript and
    // forward checks cannot match data left by another run.
    const std::string marker = "d2s" + std::to_string(getpid());
    testing::ScriptedLineServer smtp(AcceptOneMessage());
    testing::UdpReceiver forwards;
    {
        QtOwnerLoop loop;
        SyslogEngine engine(loop, settings, PipelineVariant::Manager());
        MainWindow window(engine);
        WireDialogs(window, engine);
        ASSERT_TRUE(engine.Bootstrap());
        auto* methods = testing::OpenDialog<AlarmOptionsDialog>(window, "Alarm Options");
        ASSERT_NE(methods, nullptr);
        ASSERT_TRUE(testing::DialogsSettled());
        Ui::AlarmOptionsDialog& mail = methods->Form();
        mail.emailEnable->setChecked(true);
        mail.emailHost->setText("127.0.0.1");
        mail.emailPort->setText(QString::number(smtp.Port()));
        mail.emailFrom->setText("trevalon@example.com");
        mail.emailAuthenticate->setChecked(false);
        mail.syslogEnable->setChecked(true);
        mail.syslogHost->setText("127.0.0.1");
        mail.syslogPort->setText(QString::number(forwards.Port()));
        methods->activateWindow();
        ASSERT_TRUE(testing::ProcessUntil([&] { return methods->isActiveWindow(); }));
        mail.pages->setCurrentIndex(0);
        mail.emailHost->setFocus();
        // Apply becomes enabled only once the dialog has seen the changes, so clicking earlier
        // would save nothing.
        ASSERT_TRUE(testing::ProcessUntil([&] { return mail.apply->isEnabled(); }));
        QTest::mouseClick(mail.apply, Qt::LeftButton);
        ASSERT_TRUE(testing::DialogsSettled());
        ASSERT_EQ(methods->Status().currentMessage(), "Option settings saved.");
        methods->close();

        auto* contacts = testing::OpenDialog<ContactsDialog>(window, "Contact Options");
        ASSERT_NE(contacts, nullptr);
        ASSERT_TRUE(testing::DialogsSettled());
        // Three contacts are saved, but only ann and bob are ticked on the rule, so cid shows
        // whether unticked contacts are left out.
        for (const char* who : {"ann", "bob", "cid"}) {
            contacts->Field(0).setText(QString("%1 %2").arg(who, marker.c_str()));
            contacts->Field(2).setText(QString("%1.%2@example.com").arg(who, marker.c_str()));
            QTest::mouseClick(&contacts->SaveButton(), Qt::LeftButton);
            ASSERT_TRUE(testing::DialogsSettled());
            ASSERT_EQ(contacts->Status().currentMessage(), "New contact person has been saved.");
        }
        contacts->close();

        auto* filtering = testing::OpenDialog<FilteringDialog>(window, "Filtering");
        ASSERT_NE(filtering, nullptr);
        ASSERT_TRUE(testing::DialogsSettled());
        Ui::FilteringDialog& form = filtering->Form();
        form.source->setText("*");
        form.facilities->item(24)->setCheckState(Qt::Checked);  // Local Use Seven
        form.severities->item(8)->setCheckState(Qt::Checked);   // Debug
        form.methods->item(1)->setCheckState(Qt::Checked);      // Email
        form.methods->item(4)->setCheckState(Qt::Checked);      // SysLog
        // Ticks the contacts by name prefix, so the result does not depend on the order of the
        // list.
        for (int row = 0; row < form.contacts->topLevelItemCount(); ++row) {
            QTreeWidgetItem* item = form.contacts->topLevelItem(row);
            if (item->text(0).startsWith("ann ") || item->text(0).startsWith("bob ")) {
                item->setCheckState(0, Qt::Checked);
            }
        }
        QTest::mouseClick(form.save, Qt::LeftButton);
        ASSERT_TRUE(testing::ProcessUntil([&] { return !filtering->Pinging(); }));
        ASSERT_TRUE(testing::DialogsSettled());
        ASSERT_EQ(filtering->Status().currentMessage(), "New filter rule has been saved.");
    }

    // Starts the service program on the same installation, and so on the same settings and
    // database.
    testing::ProgramProcess service(installation, {TREVALON_SERVICE_PROGRAM});
    ASSERT_TRUE(service.StartReceiving(30s)) << service.Log();
    const std::uint16_t port = service.ReceivingPort(SOCK_DGRAM);
    // The datagram carries the marker; the mail must contain it, and the forward must keep the
    // leading "<191>".
    testing::SendLoopbackDatagram(port, "<191>Mar 14 08:00:04 host app: " + marker);
    const std::string dialogue = smtp.Transcript();
    const std::string forwarded = forwards.Receive();
    EXPECT_EQ(service.Terminate(), 0);

    EXPECT_NE(dialogue.find("RCPT TO:<ann." + marker + "@example.com>"), std::string::npos)
        << dialogue;
    EXPECT_NE(dialogue.find("RCPT TO:<bob." + marker + "@example.com>"), std::string::npos)
        << dialogue;
    // No recipient address for cid may appear in the SMTP dialogue.
    EXPECT_EQ(dialogue.find("cid."), std::string::npos) << dialogue;
    EXPECT_NE(dialogue.find(marker), std::string::npos);
    EXPECT_TRUE(forwarded.starts_with("<191>")) << forwarded;
    EXPECT_NE(forwarded.find(marker), std::string::npos) << forwarded;
}

}  // namespace
}  // namespace trevalon
