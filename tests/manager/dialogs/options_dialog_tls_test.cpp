/*
 * Opens the options dialog directly on an engine and main window over a temporary installation,
 * with the file picker replaced by a recording stub. It then walks the TLS fields of the second
 * page. They start disabled and follow their check box, each invalid entry is refused with a
 * message that brings the page back, and the pickers fill the paths. A save publishes the values
 * to the engine and writes them to SysInit.ini.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "engine/syslog_engine.h"
#include "foundation/settings_file.h"
#include "manager/dialogs/options_dialog.h"
#include "manager/main_window/main_window.h"
#include "manager/main_window/qt_owner_loop.h"
#include "tests/manager/gui_test_support.h"
#include "tests/support/temp_installation.h"
#include "ui_options_dialog.h"

namespace trevalon {
namespace {

// The TLS fields of "SysLog UDP / TCP" follow their switch, the pickers fill them, the checks
// refuse what could not start, and a save publishes and writes every key.
TEST(OptionsDialog, TlsFieldsFollowTheirSwitchArePickedCheckedAndSaved) {
    testing::GuiApplication();
    testing::TempInstallation installation;
    EngineSettings settings = installation.Settings();
    ReadSettingsFile(settings);
    QtOwnerLoop loop;
    SyslogEngine engine(loop, settings, PipelineVariant::Manager());
    MainWindow window(engine);
    // The callback ignores what it is given, so the checks below rest on the engine's settings and
    // the file.
    auto* dialog = new OptionsDialog(window, engine, [](const EngineSettings&, bool) {});
    QStringList asked;
    // The stub records each title and folder and answers /etc/trevalon/N.pem, where N counts the
    // calls, so files 1, 2 and 3 below show which picker filled which field.
    dialog->SetFileOpener([&](const QString& title, const QString& folder) {
        asked << title + " in " + folder;
        return "/etc/trevalon/" + QString::number(asked.size()) + ".pem";
    });
    dialog->show();
    dialog->activateWindow();
    ASSERT_TRUE(testing::ProcessUntil([&] { return dialog->isActiveWindow(); }));
    Ui::OptionsDialog& form = dialog->Form();
    // Page index 1 holds the TLS fields.
    form.pages->setCurrentIndex(1);
    EXPECT_EQ(form.tlsPort->text(), "6514");
    EXPECT_EQ(form.maxMessageSize->text(), "65536");
    EXPECT_EQ(form.tlsClientAuth->currentText(), "Off");
    EXPECT_FALSE(form.tlsCertificate->isEnabled());
    EXPECT_FALSE(form.maxMessageSize->isEnabled());
    QTest::mouseClick(form.tlsEnable, Qt::LeftButton, {}, QPoint(10, form.tlsEnable->height() / 2));
    EXPECT_TRUE(form.tlsCertificate->isEnabled());
    EXPECT_TRUE(form.maxMessageSize->isEnabled());
    testing::SaveScreenshot(*dialog, "options_dialog_tls");

    // Each row breaks one field while the others stay valid, and names the message it must
    // produce.
    const struct {
        QLineEdit* field;
        const char* text;
        const char* message;
    } refusals[] = {
        {form.maxMessageSize, "64k", "SysLog Max Message Size is invalid integer or empty."},
        {form.maxMessageSize, "1000", "SysLog Max Message Size must be at least 2048 bytes."},
        {form.maxMessageSize, "2000000", "SysLog Max Message Size must be at most 1048576 bytes."},
        {form.tlsPort, "0", "SysLog TLS Port is invalid integer or empty."},
        {form.tlsCertificate, "", "SysLog TLS Certificate field is empty."},
        {form.tlsKey, "", "SysLog TLS Private Key field is empty."},
        {form.tlsCa, "", "SysLog TLS CA Certificates field is empty."},
        {form.tlsHandshakeTimeout, "", "SysLog TLS Handshake Timeout is invalid integer or empty."},
    };
    // Client authentication is set to Require for every refusal.
    form.tlsClientAuth->setCurrentText("Require");
    for (const auto& refusal : refusals) {
        // The broken field is restored after each case, and the three paths are refilled, so each
        // case has exactly one fault even after an earlier case emptied a path.
        const QString kept = refusal.field->text();
        form.tlsCertificate->setText("/etc/trevalon/server.pem");
        form.tlsKey->setText("/etc/trevalon/server.key");
        form.tlsCa->setText("/etc/trevalon/ca.pem");
        refusal.field->setText(refusal.text);
        // The apply is made from page 0, so the check on index 1 shows that a refusal moves back
        // to the page with the bad field.
        form.pages->setCurrentIndex(0);
        QTest::mouseClick(form.apply, Qt::LeftButton);
        auto* box = dialog->findChild<QMessageBox*>();
        ASSERT_NE(box, nullptr) << refusal.message;
        EXPECT_EQ(box->text(), refusal.message);
        EXPECT_EQ(form.pages->currentIndex(), 1) << refusal.message;
        box->close();
        // The box is deleted, not only closed, so the next findChild cannot return the old box.
        delete box;
        refusal.field->setText(kept);
    }

    // With the certificate field empty, the first picker opens in the conf folder; the next two
    // open in /etc/trevalon, where the stub's earlier answers lie.
    form.tlsCertificate->clear();
    QTest::mouseClick(form.chooseTlsCertificate, Qt::LeftButton);
    QTest::mouseClick(form.chooseTlsKey, Qt::LeftButton);
    QTest::mouseClick(form.chooseTlsCa, Qt::LeftButton);
    EXPECT_EQ(asked, (QStringList{"Please select the TLS certificate file. in " +
                                      QString::fromStdString(installation.ConfFolder()),
                                  "Please select the TLS private key file. in /etc/trevalon",
                                  "Please select the TLS CA certificates file. in /etc/trevalon"}));
    form.maxMessageSize->setText("8192");
    form.tlsPermittedPeers->setText("*.example.com, log.example.org");
    QTest::mouseClick(form.apply, Qt::LeftButton);
    EXPECT_EQ(dialog->Status().currentMessage(), "Option settings saved.");
    const EngineSettings::SystemSection& saved = engine.Settings()->System;
    EXPECT_TRUE(saved.SysLogTLSEnable);
    EXPECT_EQ(saved.SysLogTLSCertFile, "/etc/trevalon/1.pem");
    const std::string ini = testing::ReadWholeFile(installation.ConfFolder() + "SysInit.ini");
    // Port 6514 and timeout 10000 are written although no key changed them, and Require is stored
    // as lower-case "require".
    for (const char* line :
         {"SysLogMaxMessageSize=8192\n", "SysLogTLSEnable=1\n", "SysLogTLSPort=6514\n",
          "SysLogTLSCertFile=/etc/trevalon/1.pem\n", "SysLogTLSKeyFile=/etc/trevalon/2.pem\n",
          "SysLogTLSCAFile=/etc/trevalon/3.pem\n", "SysLogTLSClientAuth=require\n",
          "SysLogTLSPermittedPeers=*.example.com, log.example.org\n",
          "SysLogTLSHandshakeTimeout=10000\n"}) {
        EXPECT_NE(ini.find(line), std::string::npos) << line << ini;
    }
    dialog->close();
}

}  // namespace
}  // namespace trevalon
