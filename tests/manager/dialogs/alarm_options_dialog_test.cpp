/*
 * Drives the Alarm Options dialog of the manager's main window end to end. Each test builds a
 * Manager (a scratch installation, database, engine and wired window), opens the dialog through
 * its menu and works its fields with simulated mouse clicks and keys. Results are read back from
 * the dialog's status bar and information boxes, from the alarm_method tables through the engine's
 * connection, and from the engine's configuration snapshot. Local peers for SMTP, SMPP, HTTP, SNMP
 * traps, syslog, SNPP and webhooks receive the test messages, and silent peers hold connections
 * open so that cancellation can be seen. Asynchronous steps are awaited with ProcessUntil and
 * DialogsSettled, not fixed sleeps.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <future>
#include <string>

#include <gtest/gtest.h>

#include "engine/webhook/webhook_presets.h"
#include "manager/dialogs/alarm_method_page.h"
#include "manager/dialogs/alarm_options_dialog.h"
#include "manager/main_window/main_window.h"
#include "manager/main_window/qt_owner_loop.h"
#include "manager/program/dialog_menu.h"
#include "tests/engine/database/test_database_server.h"
#include "tests/engine/http_sms/http_test_peer.h"
#include "tests/engine/smpp/node_peer.h"
#include "tests/engine/smtp/smtp_test_peer.h"
#include "tests/engine/snmp/trap_receiver.h"
#include "tests/engine/webhook/webhook_test_peer.h"
#include "tests/manager/dialogs/dialogs_settled.h"
#include "tests/manager/gui_test_support.h"
#include "tests/support/engine_test_access.h"
#include "tests/support/loopback_ports.h"
#include "tests/support/scripted_line_server.h"
#include "tests/support/temp_installation.h"
#include "tests/support/udp_receiver.h"
#include "ui_alarm_options_dialog.h"

namespace trevalon {
namespace {

using namespace std::chrono_literals;

// The main window with its menus wired, on an engine that has loaded its configuration from a
// scratch database holding `rows` first.
struct Manager {
    // Gives every test its own scratch database named after `purpose`, so tests do not share
    // stored alarm methods.
    explicit Manager(const char* purpose, std::initializer_list<const char*> rows = {})
        : database(testing::TestDatabaseName(purpose), false) {
        // SysLogPort=0 is written with the database account section before the engine reads the
        // installation settings.
        testing::WriteWholeFile(installation.ConfFolder() + "SysInit.ini",
                                "[System]\nSysLogPort=0\n" + testing::TestDatabaseAccountSection());
        // The 20 ms timings keep engine rounds short while ProcessUntil waits; the two one-hour
        // values keep those timers out of the test's way.
        engine = std::make_unique<SyslogEngine>(loop, installation.Settings(),
                                                PipelineVariant::Manager(),
                                                EngineTimings{20ms, 20ms, 1h, 1h}, database.Name());
        window = std::make_unique<MainWindow>(*engine);
        // Menus are wired before Bootstrap, so Open can find the dialog's menu entry.
        WireDialogs(*window, *engine);
        EXPECT_TRUE(engine->Bootstrap());
        // The rows go in through the engine's own connection after Bootstrap; the constructor then
        // waits until the engine reports its schedule armed.
        for (const char* row : rows) {
            EngineTestAccess::Database(*engine).Connection().Execute(row);
        }
        EXPECT_TRUE(testing::ProcessUntil([&] { return engine->ScheduleArmed(); }));
    }

    // Returns a reference to the dialog the menu opened; a test compares its address to show that
    // a second opening reuses the same dialog. The wait for activation lets focus checks and
    // keyboard shortcuts reach it.
    AlarmOptionsDialog& Open() {
        auto* dialog = testing::OpenDialog<AlarmOptionsDialog>(*window, "Alarm Options");
        EXPECT_NE(dialog, nullptr);
        EXPECT_TRUE(testing::DialogsSettled());
        dialog->activateWindow();
        EXPECT_TRUE(testing::ProcessUntil([&] { return dialog->isActiveWindow(); }));
        return *dialog;
    }

    // Queries run on the engine's connection, so they see what the dialog saved through the
    // engine.
    QueryResult Rows(const std::string& statement) {
        return EngineTestAccess::Database(*engine).Connection().Query(statement);
    }

    // Members are built in declaration order: the installation comes first because `ready` and the
    // constructor body use it.
    testing::TempInstallation installation;
    // The application and the database library before anything uses them.
    const bool ready = (testing::GuiApplication(), testing::RequireServer(installation), true);
    // Declared after `ready`, so the database is constructed from the initializer list only once
    // the application and database server exist.
    testing::ScratchDatabase database;
    // The loop is declared before the engine that is built on it; the window, declared last, is
    // destroyed before the engine it shows.
    QtOwnerLoop loop;
    std::unique_ptr<SyslogEngine> engine;
    std::unique_ptr<MainWindow> window;
};

// Memos take plain text; every other field passed here is treated as a line edit, so callers pass
// only those two kinds.
void Type(QWidget* field, const QString& text) {
    if (auto* memo = qobject_cast<QPlainTextEdit*>(field)) {
        memo->setPlainText(text);
    } else {
        static_cast<QLineEdit*>(field)->setText(text);
    }
}

// The text of the information box the dialog shows, which is then closed; empty when none.
QString TakeInformation(QWidget& dialog) {
    // Only the first visible box is read and closed, so each call consumes one message.
    for (QMessageBox* box : dialog.findChildren<QMessageBox*>()) {
        if (box->isVisible()) {
            const QString text = box->text();
            box->close();
            return text;
        }
    }
    return {};
}

// Enabled methods are checked in page order, each field in its turn, and a failure brings its
// page and inner page to front with the focus on the field; what passes is saved: a disabled
// page too, quotes and backslashes as typed, empty numbers as 0; the extra fields only for an
// enabled "Post"; the running engine takes the methods over at once.
TEST(AlarmOptionsDialog, ChecksInPageOrderSavesAsTypedAndShowsTheStoredValuesAgain) {
    // The stored rows give an enabled HTTP method using Post with two extra fields and a disabled
    // SNMP method whose ports are 0; no other method has a row.
    Manager manager(
        "alarm_options",
        {"INSERT INTO alarm_method (type,enable,ip,port,url_method,field_msisdn,field_message) "
         "VALUES (\"SMS by HTTP\",1,\"gw\",0,\"Post\",\"to\",\"text\")",
         "INSERT INTO alarm_method (type,enable,ip,port,snmp_trap_port) VALUES "
         "(\"SNMP\",0,\"10.0.0.9\",0,0)",
         "INSERT INTO alarm_method_extra_fields (field_name,field_value) VALUES (\"a\",\"1=x\")",
         "INSERT INTO alarm_method_extra_fields (field_name,field_value) VALUES (\"b\",\"2\")"});
    AlarmOptionsDialog& dialog = manager.Open();
    Ui::AlarmOptionsDialog& f = dialog.Form();
    EXPECT_FALSE(f.apply->isEnabled());
    // Email and SMS have no row, so these fields show the dialog's own defaults.
    EXPECT_EQ(f.emailPort->text(), "25");
    EXPECT_EQ(f.smsVersion->text(), "34");
    EXPECT_FALSE(f.smsReceiveReplies->isChecked());
    EXPECT_EQ(f.snmpHost->text(), "10.0.0.9");
    // A stored port of 0 is shown as an empty field, not as "0".
    EXPECT_EQ(f.snmpPort->text(), "");
    EXPECT_EQ(f.httpPort->text(), "");
    EXPECT_EQ(f.httpMethod->currentText(), "Post");
    ASSERT_EQ(f.httpExtraList->topLevelItemCount(), 2);
    // The second inserted extra field is listed first.
    EXPECT_EQ(f.httpExtraList->topLevelItem(0)->text(0), "b");
    EXPECT_EQ(f.httpExtraList->topLevelItem(1)->text(1), "1=x");
    // With Email disabled its settings and the Test button are disabled; the button's label names
    // the current page's method.
    EXPECT_FALSE(f.emailSettings->isEnabled());
    EXPECT_FALSE(f.test->isEnabled());
    EXPECT_EQ(f.test->text(), "&Test Connection [Email]");
    // Visits every page and, where a page has inner tabs, each of them, so there is one screenshot
    // per visible layout.
    for (const auto& [page, inner] :
         std::initializer_list<std::pair<int, QTabWidget*>>{{0, nullptr},
                                                            {1, f.smsInner},
                                                            {2, f.httpInner},
                                                            {3, nullptr},
                                                            {4, nullptr},
                                                            {5, nullptr}}) {
        f.pages->setCurrentIndex(page);
        // A page without inner tabs counts as one layout.
        for (int at = 0; at < (inner != nullptr ? inner->count() : 1); ++at) {
            if (inner != nullptr) {
                inner->setCurrentIndex(at);
            }
            testing::SaveScreenshot(dialog, QString("alarm_options_page_%1_%2").arg(page).arg(at));
        }
    }
    // The loop ended on page 5, so the Test button now names that page's method.
    EXPECT_EQ(f.test->text(), "&Test Connection [SNPP]");
    // Version index 2 relabels the community field and swaps in the user field; index 1 hides the
    // enterprise field.
    f.snmpTestVersion->setCurrentIndex(2);
    EXPECT_EQ(f.snmpTestCommunityLabel->text(), "&Username");
    EXPECT_FALSE(f.snmpTestUser->isHidden());
    EXPECT_TRUE(f.snmpTestCommunity->isHidden());
    f.snmpTestVersion->setCurrentIndex(1);
    EXPECT_TRUE(f.snmpTestEnterprise->isHidden());

    // Enables three more methods so that their fields are checked too; focus lands on a field
    // before waiting for Apply, which is enabled only after a change.
    f.emailEnable->setChecked(true);
    f.smsEnable->setChecked(true);
    f.snppEnable->setChecked(true);
    f.pages->setCurrentIndex(0);
    f.emailHost->setFocus();
    EXPECT_TRUE(testing::ProcessUntil([&] { return f.apply->isEnabled(); }));
    // The user field follows the authenticate box.
    EXPECT_TRUE(f.emailUser->isEnabled() == f.emailAuthenticate->isChecked());
    const struct {
        QWidget* field;
        const char* wrong;
        const char* right;
        int page;
        QTabWidget* inner;
        int innerPage;
        QWidget* focus;
        const char* message;
    } checks[] = {
        {f.emailHost, "", "mail", 0, nullptr, 0, f.emailHost, "SMTP IP/Address field is empty."},
        {f.emailPort, "25a", "-1", 0, nullptr, 0, f.emailPort,
         "SMTP Port is invalid integer or empty."},
        {f.emailFrom, "", "a\"b\\c'd@example.test", 0, nullptr, 0, f.emailFrom,
         "SMTP From Address field is empty."},
        {f.emailReadTimeout, "", "0", 0, nullptr, 0, f.emailReadTimeout,
         "SMTP Read Timeout is invalid integer or empty."},
        {f.smsHost, "", "smsc", 1, nullptr, 0, f.smsEnable, "SMSC IP field is empty."},
        {f.smsNpi, "x", "1", 1, f.smsInner, 1, f.smsNpi, "SMSC NPI is invalid integer or empty."},
        {f.smsOrigTon, "", "5", 1, f.smsInner, 2, f.smsOrigTon,
         "SMSC Orig. TON is invalid integer or empty."},
        {f.httpPort, "", "8080", 2, nullptr, 0, f.httpPort,
         "HTTP-SMS Port is invalid integer or empty."},
        {f.httpMessageField, "", "msg", 2, f.httpInner, 0, f.httpMessageField,
         "SMSC MESSAGE field is empty."},
        {f.snppHost, "", "pager", 5, nullptr, 0, f.snppHost, "SNPP IP field is empty."},
        {f.snppTimeout, "1.5", "700", 5, nullptr, 0, f.snppTimeout,
         "SNPP Connection Timeout is invalid integer or empty."},
    };
    for (const auto& check : checks) {
        SCOPED_TRACE(check.message);
        // Each check starts from page 0, so the page switch shown afterwards is the dialog's
        // doing.
        f.pages->setCurrentIndex(0);
        Type(check.field, check.wrong);
        // A single click is enough: validation stops at the first bad field and shows one
        // information box.
        QTest::mouseClick(f.apply, Qt::LeftButton);
        EXPECT_TRUE(testing::DialogsSettled());
        EXPECT_EQ(TakeInformation(dialog), check.message);
        // For the SMS host the focus goes to the enable box, not to the host field (see the table
        // row).
        EXPECT_EQ(f.pages->currentIndex(), check.page);
        if (check.inner != nullptr) {
            EXPECT_EQ(check.inner->currentIndex(), check.innerPage);
        }
        EXPECT_EQ(QApplication::focusWidget(), check.focus);
        // "-1" passes the port check and is later stored as -1, so integers are only parsed, not
        // range-checked.
        Type(check.field, check.right);
    }

    // Saves again after the focus has moved between two fields, waiting until Apply is enabled
    // before clicking it.
    const auto apply = [&] {
        // The offscreen platform activates the tool tip that a save under way lets show.
        dialog.activateWindow();
        EXPECT_TRUE(testing::ProcessUntil([&] { return dialog.isActiveWindow(); }));
        f.emailAgent->setFocus();
        f.emailHost->setFocus();
        EXPECT_TRUE(testing::ProcessUntil([&] { return f.apply->isEnabled(); }));
        QTest::mouseClick(f.apply, Qt::LeftButton);
        EXPECT_TRUE(testing::DialogsSettled());
    };
    // A disabled page with texts that are no numbers is not checked and still written.
    Type(f.syslogPort, "");
    // Syslog stays disabled, so the empty port and the non-number timeout pass the checks and are
    // stored as 0.
    Type(f.syslogTimeout, "soon\"");
    Type(f.httpProxyHost, "proxy\\one");
    // Adding with an empty name or value is refused with an information box.
    QTest::mouseClick(f.httpExtraAdd, Qt::LeftButton);
    EXPECT_EQ(TakeInformation(dialog),
              "Field Name or Field Value is empty. Please input this field.");
    Type(f.httpExtraName, "c\"");
    // The spaces around the value are trimmed away, as the stored "c\"=3" shows.
    Type(f.httpExtraValue, " 3 ");
    QTest::mouseClick(f.httpExtraAdd, Qt::LeftButton);
    // A successful add clears the name field for the next entry.
    EXPECT_TRUE(f.httpExtraName->text().isEmpty());
    QTest::mouseClick(f.apply, Qt::LeftButton);
    EXPECT_TRUE(testing::DialogsSettled());
    // No box means every enabled field passed.
    EXPECT_EQ(TakeInformation(dialog), "");
    // The empty proxy port comes back as "0" after the save.
    EXPECT_EQ(f.httpProxyPort->text(), "0");
    EXPECT_EQ(dialog.Status().currentMessage(), "Option settings saved.");
    EXPECT_EQ(manager.window->statusBar()->currentMessage(), "Option settings saved.");
    EXPECT_FALSE(f.apply->isEnabled());

    // Builds the query with the method's type in double quotes; only the fixed type names of this
    // test are passed.
    const auto row = [&](const char* type) {
        return manager.Rows(std::string("SELECT * FROM alarm_method WHERE type=\"") + type + "\"");
    };
    const QueryResult email = row("Email");
    EXPECT_EQ(email.Text(0, "smtp_from_address"), "a\"b\\c'd@example.test");
    EXPECT_EQ(email.Integer(0, "port"), -1);
    EXPECT_EQ(email.Integer(0, "enable"), 1);
    const QueryResult syslog = row("SysLog");
    // The disabled SysLog method gets its row anyway.
    ASSERT_EQ(syslog.RowCount(), 1u);
    EXPECT_EQ(syslog.Integer(0, "enable"), 0);
    EXPECT_EQ(syslog.Integer(0, "port"), 0);
    EXPECT_EQ(syslog.Integer(0, "timeout"), 0);
    EXPECT_EQ(row("SMS").Text(0, "sms_orig_ton"), "5");
    EXPECT_EQ(row("SMS").Integer(0, "smpp_receive_replies"), 0);
    const QueryResult http = row("SMS by HTTP");
    EXPECT_EQ(http.Text(0, "proxy_ip"), "proxy\\one");
    EXPECT_EQ(http.Integer(0, "proxy_port"), 0);
    // Saving updates the preloaded row instead of adding a second one.
    EXPECT_EQ(http.RowCount(), 1u);
    const auto extraFields = [&] {
        std::vector<std::string> pairs;
        const QueryResult rows = manager.Rows("SELECT * FROM alarm_method_extra_fields");
        for (std::size_t at = 0; at < rows.RowCount(); ++at) {
            pairs.push_back(rows.Text(at, "field_name") + "=" + rows.Text(at, "field_value"));
        }
        return pairs;
    };
    // The added field comes first, then the two preloaded ones in their listed order.
    EXPECT_EQ(extraFields(), (std::vector<std::string>{"c\"=3", "b=2", "a=1=x"}));
    // The engine's snapshot already holds the saved values, without restarting the engine.
    const auto cached = manager.engine->Configuration().Snapshot();
    EXPECT_EQ(cached->Method(AlarmMethodKind::kEmail).smtp.fromAddress, "a\"b\\c'd@example.test");
    EXPECT_EQ(cached->Method(AlarmMethodKind::kSmsByHttp).port, 8080);

    // "Get" leaves the stored extra fields alone; "Post" with an empty list empties them.
    for (int left = f.httpExtraList->topLevelItemCount(); left > 0; --left) {
        f.httpExtraList->setCurrentItem(f.httpExtraList->topLevelItem(0));
        QTest::mouseClick(f.httpExtraRemove, Qt::LeftButton);
    }
    EXPECT_EQ(f.httpExtraList->topLevelItemCount(), 0);
    f.httpMethod->setCurrentText("Get");
    // With "Get" selected the extra fields are not in use, so Remove is disabled.
    EXPECT_FALSE(f.httpExtraRemove->isEnabled());
    EXPECT_EQ(f.httpExtraName->text(), "a");
    apply();
    // With "Get" the three stored extra fields stay, though the list on screen is empty.
    EXPECT_EQ(extraFields().size(), 3u);
    f.httpMethod->setCurrentText("Post");
    apply();
    // Back on "Post", the empty list is written and the stored extra fields are gone.
    EXPECT_TRUE(extraFields().empty());

    // Unsaved edits are gone when the dialog is shown again.
    Type(f.emailHost, "elsewhere");
    Type(f.snmpPort, "99");
    QTest::mouseClick(f.cancel, Qt::LeftButton);
    EXPECT_EQ(manager.window->statusBar()->currentMessage(), "Updating option settings cancel.");
    // The same dialog object is shown again, refilled from the stored values: the saved host, and
    // empty fields for the ports stored as 0.
    EXPECT_EQ(&manager.Open(), &dialog);
    EXPECT_EQ(f.emailHost->text(), "mail");
    EXPECT_EQ(f.snmpPort->text(), "");
    EXPECT_EQ(f.syslogPort->text(), "");
}

// The Webhook page starts as a plain JSON post with the certificate verified; a preset fills the
// body; a URL without http:// or https:// is refused; the test posts through the delivery with
// the typed headers and shows the answer; Apply stores the row, port 0, for the engine.
TEST(AlarmOptionsDialog, WebhookPageTestsAndSavesTheWebhook) {
    // No alarm_method rows are preloaded, so the Webhook page shows its defaults.
    Manager manager("alarm_options_webhook");
    testing::WebhookTestPeer peer(false);
    ASSERT_FALSE(peer.BaseUrl().empty());
    AlarmOptionsDialog& dialog = manager.Open();
    Ui::AlarmOptionsDialog& f = dialog.Form();
    // Page 6 is the Webhook page.
    f.pages->setCurrentIndex(6);
    EXPECT_EQ(f.test->text(), "&Test Connection [Webhook]");
    EXPECT_TRUE(f.webhookVerifyTls->isChecked());
    EXPECT_EQ(f.webhookMethod->currentText(), "POST");
    EXPECT_EQ(f.webhookBody->toPlainText().toStdString(),
              WebhookPresetTemplate(WebhookPreset::PlainJson));
    // Clicking the enable box enables the page's settings.
    QTest::mouseClick(f.webhookEnable, Qt::LeftButton);
    EXPECT_TRUE(f.webhookSettings->isEnabled());

    f.webhookPreset->setFocus();
    // End picks the last preset, which fills the body; the combo then returns to index 0, so each
    // preset acts once as an action rather than as a kept choice.
    QTest::keyClick(f.webhookPreset, Qt::Key_End);
    EXPECT_EQ(f.webhookBody->toPlainText().toStdString(),
              WebhookPresetTemplate(WebhookPreset::Ntfy));
    EXPECT_EQ(f.webhookPreset->currentIndex(), 0);
    QTest::keyClick(f.webhookPreset, Qt::Key_Down);
    QTest::keyClick(f.webhookPreset, Qt::Key_Down);
    EXPECT_EQ(f.webhookBody->toPlainText().toStdString(),
              WebhookPresetTemplate(WebhookPreset::PlainJson));

    // A URL with another scheme is refused on Apply, with the focus put back on the URL.
    Type(f.webhookUrl, "ftp://127.0.0.1/hook");
    QTest::mouseClick(f.apply, Qt::LeftButton);
    EXPECT_TRUE(testing::DialogsSettled());
    EXPECT_EQ(TakeInformation(dialog), "Webhook URL must begin with http:// or https://.");
    EXPECT_EQ(QApplication::focusWidget(), f.webhookUrl);

    Type(f.webhookUrl, QString::fromStdString(peer.BaseUrl() + "/hook"));
    Type(f.webhookHeaders, "Authorization: Bearer s3cret");
    Type(f.webhookTestMessage, "disk \"full\"");
    // The test goes out with the unsaved values on screen.
    QTest::mouseClick(f.test, Qt::LeftButton);
    const auto request = peer.NextRequest();
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->validJson);
    // The quotes of the test message arrive escaped inside valid JSON, next to the fixed rule name
    // "Test".
    EXPECT_NE(request->body.find(R"("message":"disk \"full\"","rule":"Test")"), std::string::npos)
        << request->body;
    EXPECT_EQ(request->Header("Authorization"), "Bearer s3cret");
    // The send runs asynchronously, so the finished state, the status and the response body are
    // each awaited.
    EXPECT_TRUE(testing::ProcessUntil([&] { return !dialog.Testing(); }));
    EXPECT_TRUE(testing::ProcessUntil([&] {
        return dialog.Status().currentMessage() == "Webhook Message has been sent already.";
    }));
    EXPECT_TRUE(testing::ProcessUntil([&] { return f.webhookResponse->toPlainText() == "ok"; }));
    testing::SaveScreenshot(dialog, "alarm_options_webhook");

    // Moving the focus lets Apply become enabled for the edits typed above.
    f.webhookUrl->setFocus();
    EXPECT_TRUE(testing::ProcessUntil([&] { return f.apply->isEnabled(); }));
    QTest::mouseClick(f.apply, Qt::LeftButton);
    EXPECT_TRUE(testing::DialogsSettled());
    EXPECT_EQ(dialog.Status().currentMessage(), "Option settings saved.");
    const QueryResult row = manager.Rows("SELECT * FROM alarm_method WHERE type=\"Webhook\"");
    ASSERT_EQ(row.RowCount(), 1u);
    EXPECT_EQ(row.Integer(0, "enable"), 1);
    EXPECT_EQ(row.Text(0, "ip"), peer.BaseUrl() + "/hook");
    // A webhook row keeps its whole URL in `ip` and stores port 0.
    EXPECT_EQ(row.Integer(0, "port"), 0);
    EXPECT_EQ(row.Text(0, "url_method"), "POST");
    EXPECT_EQ(row.Text(0, "webhook_headers"), "Authorization: Bearer s3cret");
    EXPECT_EQ(row.Integer(0, "webhook_tls_verify"), 1);
    const auto cached = manager.engine->Configuration().Snapshot();
    // The body stored for the engine is the untouched default preset.
    EXPECT_EQ(cached->Method(AlarmMethodKind::kWebhook).webhook.body,
              WebhookPresetTemplate(WebhookPreset::PlainJson));
    EXPECT_TRUE(cached->Method(AlarmMethodKind::kWebhook).enable);
}

// As a keyboard user works the Webhook page: Tab leaves every memo, the labels' letters lead to
// their fields, Apply wakes for a change only; a preset asks before it replaces an edited body,
// which Ctrl+Z brings back; the Response box shows this test's status and body only.
TEST(AlarmOptionsDialog, WebhookPageByKeysPresetsUndoAndOneTestsAnswer) {
    Manager manager("alarm_options_webhook_keys");
    testing::WebhookTestPeer peer(false);
    AlarmOptionsDialog& dialog = manager.Open();
    Ui::AlarmOptionsDialog& f = dialog.Form();
    f.pages->setCurrentIndex(6);
    // Nothing is changed yet, so Apply starts disabled.
    f.webhookEnable->setFocus();
    EXPECT_FALSE(f.apply->isEnabled());
    // A button's letter clicks it as the mouse does, a moment later.
    const auto toggle = [&] {
        const bool was = f.webhookEnable->isChecked();
        QTest::keyClick(&dialog, Qt::Key_E, Qt::AltModifier);
        EXPECT_TRUE(testing::ProcessUntil([&] { return f.webhookEnable->isChecked() != was; }));
    };
    toggle();
    // One change is enough to enable Apply.
    EXPECT_TRUE(f.apply->isEnabled());
    const struct {
        Qt::Key letter;
        QWidget* field;
    } memos[] = {{Qt::Key_D, f.webhookHeaders},
                 {Qt::Key_B, f.webhookBody},
                 {Qt::Key_G, f.webhookTestMessage}};
    // Each Alt+letter moves the focus to its memo; Tab must leave the memo without adding a tab
    // character to its text.
    for (const auto& memo : memos) {
        QTest::keyClick(&dialog, memo.letter, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), memo.field);
        const QString kept = FieldText(*memo.field);
        QTest::keyClick(memo.field, Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), memo.field);
        EXPECT_EQ(FieldText(*memo.field), kept);
    }
    // Toggling back to the stored state disables Apply again, so Apply compares against stored
    // values instead of counting edits.
    toggle();
    EXPECT_FALSE(f.apply->isEnabled());
    toggle();
    QTest::keyClick(&dialog, Qt::Key_U, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), f.webhookUrl);
    QTest::keyClicks(f.webhookUrl, QString::fromStdString(peer.BaseUrl() + "/hook"));

    // Ctrl+End and a space make the body differ from every preset.
    QTest::keyClick(&dialog, Qt::Key_B, Qt::AltModifier);
    QTest::keyClick(f.webhookBody, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(f.webhookBody, " ");
    const QString edited = f.webhookBody->toPlainText();
    f.webhookPreset->setFocus();
    // With an edited body the preset asks first; the body stays as it is until Yes is clicked.
    QTest::keyClick(f.webhookPreset, Qt::Key_End);
    auto* asked = dialog.findChild<QMessageBox*>();
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(f.webhookBody->toPlainText(), edited);
    QTest::mouseClick(asked->button(QMessageBox::Yes), Qt::LeftButton);
    EXPECT_EQ(f.webhookBody->toPlainText().toStdString(),
              WebhookPresetTemplate(WebhookPreset::Ntfy));
    // The replacement is an undoable edit of the body, so Ctrl+Z brings back the edited text.
    QTest::keyClick(f.webhookBody, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.webhookBody->toPlainText(), edited);

    Type(f.webhookTestMessage, "disk full");
    QTest::mouseClick(f.test, Qt::LeftButton);
    ASSERT_TRUE(peer.NextRequest());
    EXPECT_TRUE(testing::ProcessUntil([&] { return !dialog.Testing(); }));
    EXPECT_TRUE(testing::ProcessUntil([&] { return f.webhookResponse->toPlainText() == "ok"; }));
    // The label above the response shows the HTTP status of this answer.
    EXPECT_TRUE(f.webhookResponseLabel->text().contains("200"))
        << f.webhookResponseLabel->text().toStdString();
    // A second test shows "ok" once, not appended to the first answer.
    QTest::mouseClick(f.test, Qt::LeftButton);
    ASSERT_TRUE(peer.NextRequest());
    EXPECT_TRUE(testing::ProcessUntil([&] { return !dialog.Testing(); }));
    EXPECT_EQ(f.webhookResponse->toPlainText(), "ok");
    // A refused connection leaves no body, and the label says there was no response.
    const testing::ClosedLoopbackPort refusing;
    Type(f.webhookUrl, QString("http://127.0.0.1:%1/hook").arg(refusing.Port()));
    QTest::mouseClick(f.test, Qt::LeftButton);
    EXPECT_TRUE(testing::ProcessUntil([&] { return !dialog.Testing(); }));
    EXPECT_EQ(f.webhookResponse->toPlainText(), "");
    EXPECT_EQ(f.webhookResponseLabel->text(), "Respo&nse: none");
    testing::SaveScreenshot(dialog, "alarm_options_webhook_refused");
}

// A peer that accepts the connection (and, when asked, takes the client's first request) and
// answers nothing until released.
struct SilentPeer {
    // `released` is shared by every peer, so one release ends all of them.
    SilentPeer(std::shared_future<void> release, bool takesRequest = false)
        : released(std::move(release)), takesRequest(takesRequest) {}

    // Once the connection has ended: whether it was held until the release.
    bool HeldUntilReleased() {
        // Transcript returns once the connection has ended, so `held` is final when it is read.
        server.Transcript();
        return held;
    }

    std::shared_future<void> released;
    bool takesRequest;
    std::promise<void> accepting;
    // Declared after `accepting`, whose future it takes during construction.
    std::future<void> accepted = accepting.get_future();
    bool held = false;
    // Declared last, so the members the handler uses exist before a connection can arrive. The
    // handler captures `this`, so a SilentPeer must stay where it was built. `held` is true only
    // if the release came within 10 s of the handshake.
    testing::ScriptedLineServer server{[this](testing::ScriptedConnection& connection) {
        if (takesRequest) {
            connection.ReadMore();
        }
        accepting.set_value();
        held = released.wait_for(10s) == std::future_status::ready;
    }};
};

// What the test of `page` needs typed to go to 127.0.0.1:`port`, with time-outs of a minute.
std::vector<std::pair<QWidget*, QString>> TestFields(Ui::AlarmOptionsDialog& f, int page,
                                                     const QString& port) {
    // The time-outs are entered as 60000, which the comment above reads as a minute.
    const QString minute = "60000";
    switch (page) {
        case 0:
            return {{f.emailHost, "127.0.0.1"},        {f.emailPort, port},
                    {f.emailFrom, "ops@example.test"}, {f.emailTimeout, minute},
                    {f.emailReadTimeout, minute},      {f.emailTestRecipient, "desk@example.test"},
                    {f.emailTestMessage, "disk full"}};
        case 1:
            return {{f.smsHost, "127.0.0.1"},  {f.smsPort, port},      {f.smsUser, "trevalon"},
                    {f.smsPassword, "secret"}, {f.smsTimeout, minute}, {f.smsTestPhone, "5551234"},
                    {f.smsTestMessage, "disk"}};
        case 2:
            return {{f.httpUrl, "127.0.0.1/sms?to=$MSISDN"},
                    {f.httpPort, port},
                    {f.httpTimeout, minute},
                    {f.httpReadTimeout, minute},
                    {f.httpTestMsisdn, "4711"},
                    {f.httpTestMessage, "disk full"}};
        // Any page other than 0, 1 and 2 gets the SNPP fields; the callers use it for page 5.
        default:
            return {{f.snppHost, "127.0.0.1"}, {f.snppPort, port},
                    {f.snppTimeout, minute},   {f.snppReadTimeout, minute},
                    {f.snppTestPager, "77"},   {f.snppTestMessage, "disk full"}};
    }
}

// A test message waiting for a peer that never answers ends at once as cancelled: when the
// dialog is closed by its frame, and when the main window closes, which ends the program.
TEST(AlarmOptionsDialog, ClosingCancelsATestThePeerHolds) {
    // Each send below gets its own peer, at the same index.
    Manager manager("alarm_cancel");
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    // The SMPP client is cancelled while it waits for the bind's answer, not in its connect.
    std::array<SilentPeer, 5> peers = {SilentPeer(released), SilentPeer(released, true),
                                       SilentPeer(released), SilentPeer(released),
                                       SilentPeer(released)};
    const struct {
        int page;
        bool mainWindow;
        const char* status;
    } sends[] = {
        {0, false, "SMTP Error : Cancelled."},     {1, false, "Binding Failed : -1"},
        {2, false, "HTTP-SMS Error : Cancelled."}, {5, false, "SNPP Pager Error : Cancelled."},
        {0, true, "SMTP Error : Cancelled."},
    };
    // The five sends cover the Email, SMS, HTTP-SMS and SNPP pages closed by the dialog's frame,
    // then Email again closed through the main window.
    for (std::size_t send = 0; send < std::size(sends); ++send) {
        SCOPED_TRACE(sends[send].status);
        // The same dialog is opened again each round; the last round closes the main window too.
        AlarmOptionsDialog& dialog = manager.Open();
        Ui::AlarmOptionsDialog& f = dialog.Form();
        const std::array<QCheckBox*, 6> enables = {f.emailEnable,  f.smsEnable,  f.httpEnable,
                                                   f.syslogEnable, f.snmpEnable, f.snppEnable};
        f.pages->setCurrentIndex(sends[send].page);
        // The enables array is indexed by page, so page 5 picks the SNPP box.
        enables[static_cast<std::size_t>(sends[send].page)]->setChecked(true);
        const QString port = QString::number(peers[send].server.Port());
        for (const auto& [field, text] : TestFields(f, sends[send].page, port)) {
            Type(field, text);
        }
        QTest::mouseClick(f.test, Qt::LeftButton);
        // Closing happens only once the peer holds the connection, so the test is really waiting
        // when it is cancelled.
        ASSERT_EQ(peers[send].accepted.wait_for(10s), std::future_status::ready);
        if (sends[send].mainWindow) {
            manager.window->close();
        } else {
            dialog.close();
        }
        // The test must end while the peer still answers nothing, since the release comes only
        // after the loop.
        ASSERT_TRUE(testing::ProcessUntil([&] { return !dialog.Testing(); }));
        EXPECT_EQ(dialog.Status().currentMessage().toStdString(), sends[send].status);
    }
    // The window goes before the release, so the peers are still holding while the program ends.
    manager.window.reset();
    release.set_value();
    for (SilentPeer& peer : peers) {
        // Each peer kept its connection until the release instead of giving up after 10 s.
        EXPECT_TRUE(peer.HeldUntilReleased());
    }
}

// Every page's test message goes out with the values on screen, unsaved, through the engine's
// own client to a real peer; refusals show their texts, and no second test starts meanwhile.
TEST(AlarmOptionsDialog, EveryPageSendsItsTestMessageToItsPeer) {
    Manager manager("alarm_tests");
    AlarmOptionsDialog& dialog = manager.Open();
    Ui::AlarmOptionsDialog& f = dialog.Form();
    testing::SmtpTestPeer smtp(testing::SmtpTestPeer::Options{"alarm-user", "s3cret", {}});
    testing::NodeSmsc smsc("trevalon", "secret");
    ASSERT_TRUE(smsc.Started());
    // The gateway answers every request with 200 and the same body, which later appears in the
    // HTTP response box.
    testing::HttpTestPeer gateway([](const testing::HttpRequestRecord&, std::size_t) {
        return testing::HttpReply{testing::HttpResponse(200, "OK", "", "ACCEPTED 1")};
    });
    testing::TrapReceiver traps;
    const testing::ClosedLoopbackPort refusing;
    testing::UdpReceiver syslog;
    std::promise<void> pageMayGo;
    std::shared_future<void> pageGoes = pageMayGo.get_future().share();
    // After greeting, the SNPP peer waits for pageGoes, then answers "250 OK" to each line until
    // the connection ends.
    testing::ScriptedLineServer snpp([pageGoes](testing::ScriptedConnection& peer) {
        peer.Reply("220 SNPP ready");
        pageGoes.wait_for(10s);
        while (peer.Answer("250 OK")) {
        }
    });
    const QString local = "HTTP://127.0.0.1";
    const auto port = [](int number) { return QString::number(number); };
    // This free UDP port is typed as the SNMP port, while the trap port is the receiver's.
    const int trapSource = testing::FreeLoopbackUdpPort();

    const struct {
        int page;
        std::vector<std::pair<QWidget*, QString>> fields;
        const char* status;
    } sends[] = {
        {0,
         {{f.emailHost, local},
          {f.emailPort, port(smtp.Port())},
          {f.emailFrom, "ops@example.test"},
          {f.emailUser, "alarm-user"},
          {f.emailPassword, "wrong"},
          {f.emailTestRecipient, ""},
          {f.emailTestMessage, "disk full"}},
         "Recipient Email is empty. Please input this field for testing connection."},
        {0,
         {{f.emailTestRecipient, "desk@example.test"}, {f.emailPort, port(refusing.Port())}},
         "SMTP Error : Connection refused"},
        {0,
         {{f.emailPort, port(smtp.Port())}},
         "SMTP Authentication Error : "
         "5.7.8 Authentication credentials invalid"},
        {0, {{f.emailPassword, "s3cret"}}, "SMTP Message has been sent already."},
        {1,
         {{f.smsHost, local},
          {f.smsPort, port(smsc.Port())},
          {f.smsUser, "trevalon"},
          {f.smsPassword, "wrong"},
          {f.smsTestPhone, "5551234"},
          {f.smsTestMessage, "disk"}},
         "Binding Failed : 14"},
        {1, {{f.smsPassword, "secret"}}, "SMS Message has been sent already."},
        {2,
         {{f.httpUrl, "127.0.0.1/sms?to=$MSISDN&text=$MESSAGE"},
          {f.httpPort, port(gateway.Port())},
          {f.httpTestMsisdn, " 4711 "},
          {f.httpTestMessage, "disk full"}},
         "HTTP-SMS Message has been sent already."},
        {3,
         {{f.syslogHost, local},
          {f.syslogPort, port(syslog.Port())},
          {f.syslogTestMessage, "disk: full"}},
         "SysLog Message has been sent already."},
        {4,
         {{f.snmpHost, local},
          {f.snmpPort, port(trapSource)},
          {f.snmpTrapPort, port(traps.Port())},
          {f.snmpTestOid, "1.3.6.1.4.1.9999.0.7"}},
         "SNMP Message has been sent already."},
    };
    const std::array<QCheckBox*, 5> enables = {f.emailEnable, f.smsEnable, f.httpEnable,
                                               f.syslogEnable, f.snmpEnable};
    // Authentication is on for every Email send, so the user and password are used.
    f.emailAuthenticate->setChecked(true);
    f.syslogTestFacility->setCurrentText("Local Use Four");
    f.syslogTestSeverity->setCurrentText("Warning");
    f.snmpTestVersion->setCurrentText("2c");
    // Each row enables its page's method; the values are typed only, never applied.
    for (const auto& send : sends) {
        SCOPED_TRACE(send.status);
        f.pages->setCurrentIndex(send.page);
        enables[static_cast<std::size_t>(send.page)]->setChecked(true);
        for (const auto& [field, text] : send.fields) {
            Type(field, text);
        }
        QTest::mouseClick(f.test, Qt::LeftButton);
        // A refusal before sending shows an information box and starts no test, so there is
        // nothing to wait for.
        if (const QString information = TakeInformation(dialog); !information.isEmpty()) {
            EXPECT_EQ(information, send.status);
            continue;
        }
        ASSERT_TRUE(testing::ProcessUntil([&] { return !dialog.Testing(); }));
        EXPECT_EQ(dialog.Status().currentMessage(), send.status);
    }
    // The first session, with the wrong password, is skipped; the refused port never made a
    // session, so the second one carries the mail.
    smtp.NextSession();
    const testing::SmtpSession mail = smtp.NextSession();
    ASSERT_EQ(mail.messages.size(), 1u);
    EXPECT_EQ(mail.messages[0].recipients, std::vector<std::string>{"desk@example.test"});
    EXPECT_NE(mail.messages[0].content.find("Subject: Testing Alarm Message\r\n"),
              std::string::npos);
    EXPECT_NE(mail.messages[0].content.find("\r\n\r\ndisk full"), std::string::npos);
    // The wrong password's bind is refused and the connection closed before the good bind and the
    // submit.
    EXPECT_EQ(smsc.Next().Name, "BIND_REFUSED");
    EXPECT_EQ(smsc.Next().Name, "CLOSED");
    EXPECT_EQ(smsc.Next().Name, "BIND");
    const testing::PeerEvent submit = smsc.Next();
    EXPECT_EQ(submit.Fields.at("destination_addr"), "5551234");
    EXPECT_EQ(submit.Fields.at("message"), "disk");
    ASSERT_EQ(gateway.Requests().size(), 1u);
    // The padded MSISDN is trimmed, the space in the message becomes "+", and the request uses
    // GET.
    EXPECT_EQ(gateway.Requests()[0].RequestLine(), "GET /sms?to=4711&text=disk+full HTTP/1.1");
    EXPECT_EQ(f.httpResponse->toPlainText(), "ACCEPTED 1");
    const std::string datagram = syslog.Receive();
    // Local4 (20) * 8 + Warning (4)
    EXPECT_TRUE(datagram.starts_with("<164>")) << datagram;
    EXPECT_TRUE(datagram.ends_with(" :disk: full")) << datagram;
    traps.WaitForLineWith({"V2 ", "SNMP v2c", "OID: .1.3.6.1.4.1.9999.0.7"});
    // Only tests were run, so no alarm method has been stored.
    EXPECT_TRUE(manager.Rows("SELECT * FROM alarm_method").RowCount() == 0);

    // The pager test waits for the peer: the dialog keeps working and refuses a second test.
    f.pages->setCurrentIndex(5);
    f.snppEnable->setChecked(true);
    for (const auto& [field, text] :
         std::initializer_list<std::pair<QWidget*, QString>>{{f.snppHost, local},
                                                             {f.snppPort, port(snpp.Port())},
                                                             {f.snppTestPager, "77"},
                                                             {f.snppTestMessage, "disk full"}}) {
        Type(field, text);
    }
    QStringList shown;
    // Records every status message, so the exact sequence during the pager test can be compared.
    const QMetaObject::Connection listening =
        QObject::connect(&dialog.Status(), &QStatusBar::messageChanged,
                         [&shown](const QString& text) { shown << text; });
    QTest::mouseClick(f.test, Qt::LeftButton);
    // "Connected" shows while the peer still holds its answers, so the test is still running here.
    ASSERT_TRUE(testing::ProcessUntil([&] { return shown.contains("Connected"); }));
    EXPECT_TRUE(dialog.Testing());
    EXPECT_FALSE(f.test->isEnabled());
    // The Test button is disabled while a test runs, so this click starts nothing.
    f.test->click();
    pageMayGo.set_value();
    ASSERT_TRUE(testing::ProcessUntil([&] { return !dialog.Testing(); }));
    QObject::disconnect(listening);
    // Exactly three messages: nothing came from the second click.
    EXPECT_EQ(shown, QStringList({"SNPP Pager Message is sending out...", "Connected",
                                  "SNPP Pager Message has been sent already."}));
    // One pager conversation took place, ending in QUIT.
    EXPECT_EQ(snpp.Transcript(), "PAGE 77\r\nMESS disk full\r\nSEND\r\nQUIT\r\n");
}

}  // namespace
}  // namespace trevalon
