/*
 * Runs the "Alarming Options" dialog: one tab per alarm method, loaded from and saved to the
 * engine's method store, plus a connection test per method on a worker thread. Showing the dialog
 * calls Load, which sets defaults, asks the store for the stored rows and, in its reply, fills the
 * pages, the HTTP extra fields and the enabled state, then marks everything unedited. Apply runs
 * Valid over every page and then Save; Test validates only the current page, builds an
 * AlarmTestOrder from the screen and runs it on test_, posting progress back to the GUI thread.
 * pages_ ties tab positions to method kinds, and testing_ keeps a second test from starting.
 */
#include "manager/dialogs/alarm_options_dialog.h"

#include <QEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextCursor>

#include <exception>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/alarm_test/alarm_test_send.h"
#include "engine/configuration_service.h"
#include "engine/syslog_engine.h"
#include "engine/webhook/webhook_presets.h"
#include "foundation/diagnostic_log.h"
#include "manager/dialogs/alarm_method_checks.h"
#include "manager/dialogs/stored_rule.h"
#include "manager/main_window/dialog_host.h"
#include "ui_alarm_options_dialog.h"

namespace trevalon {
namespace {

// Longest text the HTTP URL memo keeps; longer text is cut back on each change.
constexpr int kUrlLength = 500;
constexpr int kEnterpriseLength = 150;
constexpr int kPasswordLength = 50;
// Help pages by tab position; the help button indexes this with the current tab.
constexpr std::array<const char*, kAlarmMethodCount> kHelpTopics = {
    "emailalarm.htm", "smsalarm.htm",   "smsbyhttpalarm.htm", "syslogalarm.htm",
    "snmpalarm.htm",  "pageralarm.htm", "webhookalarm.htm"};
// What a failed write of each method is logged with; the extra fields have their own.
constexpr std::array<const char*, kAlarmMethodCount> kSaveFailures = {
    "ERR90502", "ERR90503", "ERR90504", "ERR90506", "ERR90507", "ERR90508", "ERR90509"};
// Chosen when the save error names no method.
constexpr const char* kExtraFieldsFailure = "ERR90505";

// Position of a method in arrays kept in enum order, such as pages_ and kSaveFailures.
std::size_t At(AlarmMethodKind method) {
    return static_cast<std::size_t>(method);
}

std::string Typed(const QWidget& field) {
    return FieldText(field).toStdString();
}

}  // namespace

// Builds the form, binds the pages, fills the test choosers and the webhook preset list, and wires
// every signal; the SMS protocol fields get their defaults here once, while Load resets the other
// defaults on each show.
AlarmOptionsDialog::AlarmOptionsDialog(DialogHost& window, SyslogEngine& engine)
    : ManagerDialog(window, "Alarming Options"),
      engine_(engine),
      form_(std::make_unique<Ui::AlarmOptionsDialog>()) {
    Ui::AlarmOptionsDialog& f = *form_;
    f.setupUi(this);
    layout()->addWidget(&StatusBar());
    pages_ = BindMethodPages(f);
    f.syslogTestFacility->addItems(FacilityNames());
    f.syslogTestSeverity->addItems(SeverityNames());
    // Item 0 is a prompt, so preset i sits at item i + 1; ChoosePreset undoes that offset.
    f.webhookPreset->addItem("Choose a preset...");
    for (const WebhookPreset preset : kWebhookPresets) {
        const std::string_view name = WebhookPresetName(preset);
        f.webhookPreset->addItem(
            QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    }
    connect(f.webhookPreset, &QComboBox::activated, this,
            [this](int index) { ChoosePreset(index); });
    // A long status line of a test's answer wraps rather than narrowing the boxes.
    f.webhookResponseLabel->setWordWrap(true);
    // Tab moves on from the memos, as from every other field; a tab character is no header.
    for (QPlainTextEdit* memo : findChildren<QPlainTextEdit*>()) {
        memo->setTabChangesFocus(true);
    }
    f.smsVersion->setText("34");
    f.smsSystemType->setText("TCP");
    for (QLineEdit* field :
         {f.smsTon, f.smsNpi, f.smsDestTon, f.smsDestNpi, f.smsOrigTon, f.smsOrigNpi}) {
        field->setText("1");
    }
    f.httpExtraList->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu belongs to the dialog and pops up at the clicked point; its Remove acts on the
    // current item like the Remove button.
    auto* extraMenu = new QMenu(this);
    connect(extraMenu->addAction("<< Remove"), &QAction::triggered, this,
            [this] { RemoveExtraField(); });
    connect(f.httpExtraList, &QWidget::customContextMenuRequested, this,
            [this, extraMenu](QPoint at) {
                extraMenu->popup(form_->httpExtraList->viewport()->mapToGlobal(at));
            });
    connect(f.httpExtraList, &QTreeWidget::itemDoubleClicked, this, [this] { RemoveExtraField(); });
    connect(f.httpExtraAdd, &QPushButton::clicked, this, [this] { AddExtraField(); });
    connect(f.httpExtraRemove, &QPushButton::clicked, this, [this] { RemoveExtraField(); });
    // Setting the cut text raises textChanged again, but the length is then at most kUrlLength, so
    // it stops there. Example: pasting 520 characters keeps the first 500 and puts the cursor at
    // the end.
    connect(f.httpUrl, &QPlainTextEdit::textChanged, this, [this] {
        QPlainTextEdit& url = *form_->httpUrl;
        if (url.toPlainText().size() > kUrlLength) {
            url.setPlainText(url.toPlainText().left(kUrlLength));
            url.moveCursor(QTextCursor::End);
        }
    });

    // Enable and authenticate boxes all refresh which parts are usable; so do the HTTP method and
    // a change of tab, which renames the test button.
    for (QCheckBox* box :
         {f.emailEnable, f.smsEnable, f.httpEnable, f.syslogEnable, f.snmpEnable, f.snppEnable,
          f.webhookEnable, f.emailAuthenticate, f.smsAuthenticate, f.httpAuthenticate}) {
        connect(box, &QCheckBox::toggled, this, [this] { FollowEnabling(); });
    }
    connect(f.httpMethod, &QComboBox::currentIndexChanged, this, [this] { FollowEnabling(); });
    connect(f.pages, &QTabWidget::currentChanged, this, [this] { FollowEnabling(); });
    connect(f.snmpTestVersion, &QComboBox::currentIndexChanged, this,
            [this] { FollowSnmpVersion(); });
    connect(f.help, &QPushButton::clicked, this, [this] {
        Window().ShowHelp(kHelpTopics[static_cast<std::size_t>(form_->pages->currentIndex())]);
    });
    connect(f.apply, &QPushButton::clicked, this, [this] {
        // Apply checks every page, with disabled ones skipped inside Valid, and saves only if all
        // pass.
        if (Valid(0, kAlarmMethodCount - 1)) {
            Save();
        }
    });
    connect(f.test, &QPushButton::clicked, this, [this] { Test(); });
    connect(f.cancel, &QPushButton::clicked, this, [this] {
        Window().SetStatus("Updating option settings cancel.");
        close();
    });
    // Apply wakes up when a setting holds something else than was loaded or saved; the test
    // inputs are no settings.
    std::vector<QWidget*> settings = {f.emailSettings,  f.smsSettings,  f.httpSettings,
                                      f.syslogSettings, f.snmpSettings, f.snppSettings,
                                      f.webhookSettings};
    // The enable boxes sit outside the settings groups, so they are tracked as well.
    for (const MethodPage& page : pages_) {
        settings.push_back(page.enable);
    }
    TrackEdits(std::move(settings), [this] { form_->apply->setEnabled(Edited()); });
    SaveByKeys(*form_->apply);
    // Sets the SNMP test fields for the chooser's initial version.
    FollowSnmpVersion();
}

AlarmOptionsDialog::~AlarmOptionsDialog() = default;

// Refills the fields from the defaults and the store on every show.
void AlarmOptionsDialog::showEvent(QShowEvent* event) {
    ManagerDialog::showEvent(event);
    Load();
}

void AlarmOptionsDialog::Ended() {
    // Asks a running test to stop; the stop token is the one handed to RunAlarmTest.
    test_.request_stop();
}

void AlarmOptionsDialog::Load() {
    Ui::AlarmOptionsDialog& f = *form_;
    f.apply->setEnabled(false);
    // Defaults go in first and the stored reply overwrites them, so a method with no stored row
    // keeps these values.
    const std::pair<QLineEdit*, const char*> defaults[] = {
        {f.emailPort, "25"},        {f.emailTimeout, "5000"},      {f.emailReadTimeout, "5000"},
        {f.smsPort, "50111"},       {f.smsTimeout, "5000"},        {f.httpPort, "80"},
        {f.httpTimeout, "5000"},    {f.httpReadTimeout, "5000"},   {f.syslogPort, "514"},
        {f.syslogTimeout, "5000"},  {f.snmpPort, "161"},           {f.snmpTrapPort, "162"},
        {f.snppPort, "7777"},       {f.snppTimeout, "5000"},       {f.snppReadTimeout, "5000"},
        {f.webhookTimeout, "5000"}, {f.webhookReadTimeout, "5000"}};
    for (const auto& [field, text] : defaults) {
        field->setText(text);
    }
    // Until a webhook is stored: posting plain JSON, the certificate verified.
    const std::string_view plain = WebhookPresetTemplate(WebhookPreset::PlainJson);
    f.webhookBody->setPlainText(
        QString::fromUtf8(plain.data(), static_cast<qsizetype>(plain.size())));
    f.webhookVerifyTls->setChecked(true);
    // Everything after the store's answer happens in this callback, including the enabled state
    // and marking the fields unedited.
    engine_.Methods().Methods(Awaiting<std::map<std::string, StoredMethod>>(
        [this](ConfigurationOutcome<std::map<std::string, StoredMethod>> stored) {
            // On a failed read the pages keep their defaults; the extra fields and enabled state
            // are still refreshed.
            if (!stored.value) {
                ReportFailure("ERR90500", stored.error);
            } else {
                for (const MethodPage& page : pages_) {
                    // Stored rows are keyed by the method's type name; a method without a row
                    // keeps its defaults.
                    const auto method =
                        stored.value->find(std::string(AlarmMethodType(page.method)));
                    if (method != stored.value->end()) {
                        ShowStoredMethod(page, method->second);
                    }
                }
            }
            LoadExtraFields();
            FollowEnabling();
            FollowSnmpVersion();
            // The fields were filled in, not changed by the operator.
            MarkUnedited();
            form_->apply->setEnabled(false);
        }));
}

void AlarmOptionsDialog::ChoosePreset(int index) {
    // Index 0 is the prompt and does nothing.
    if (index <= 0) {
        return;
    }
    // The chooser goes back to its prompt so that the same preset can be chosen again.
    form_->webhookPreset->setCurrentIndex(0);
    const std::string_view chosen = WebhookPresetTemplate(kWebhookPresets[index - 1]);
    const QString body = QString::fromUtf8(chosen.data(), static_cast<qsizetype>(chosen.size()));
    // As typed over the old body, so that Ctrl+Z brings it back.
    const auto replace = [this, body] {
        QTextCursor cursor(form_->webhookBody->document());
        cursor.select(QTextCursor::Document);
        cursor.insertText(body);
    };
    const QString current = form_->webhookBody->toPlainText();
    // The body is replaced without asking when it is blank or equals any preset's template
    // exactly; only other text counts as edited.
    bool fromPreset = current.trimmed().isEmpty();
    for (const WebhookPreset preset : kWebhookPresets) {
        const std::string_view text = WebhookPresetTemplate(preset);
        fromPreset = fromPreset ||
                     current == QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    if (fromPreset) {
        replace();
        return;
    }
    // Opened without blocking; the box deletes itself on close and replaces the body only if Yes
    // was clicked, with No as the default.
    auto* box = new QMessageBox(QMessageBox::Question, windowTitle(),
                                "The body was edited. Replace it with the preset?",
                                QMessageBox::Yes | QMessageBox::No, this);
    box->setDefaultButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [box, replace] {
        if (box->clickedButton() == box->button(QMessageBox::Yes)) {
            replace();
        }
    });
    box->open();
}

void AlarmOptionsDialog::LoadExtraFields() {
    try {
        // Reads the engine's configuration snapshot, not the store's reply.
        const auto configuration = engine_.Configuration().Snapshot();
        const AlarmMethodSettings& http = configuration->Method(AlarmMethodKind::kSmsByHttp);
        // The list is left untouched unless the stored HTTP method is enabled, uses Post and has
        // extra fields.
        if (!http.enable || http.urlMethod != "Post" || configuration->httpSmsExtraFields.empty()) {
            return;
        }
        QTreeWidget& list = *form_->httpExtraList;
        list.clear();
        for (const std::string& entry : configuration->httpSmsExtraFields) {
            const QString pair = QString::fromStdString(entry);
            // Splits at the first '=': "to=123" gives name "to" and value "123"; with no '=',
            // left(-1) keeps the whole entry as the name and the value is empty.
            const qsizetype equals = pair.indexOf('=');
            // Each entry goes on top, so the rows show in reverse of stored order.
            list.insertTopLevelItem(
                0, new QTreeWidgetItem(
                       {pair.left(equals), equals < 0 ? QString() : pair.mid(equals + 1)}));
        }
    } catch (const std::exception& error) {
        ReportFailure("ERR90501", error);
    }
}

// Refreshes every enabled state from the boxes and the current tab; it holds no state of its own,
// so any caller can run it after a change.
void AlarmOptionsDialog::FollowEnabling() {
    Ui::AlarmOptionsDialog& f = *form_;
    const std::array<std::pair<QWidget*, QWidget*>, kAlarmMethodCount> parts = {{
        {f.emailSettings, f.emailTest},
        {f.smsSettings, f.smsTest},
        {f.httpSettings, f.httpTest},
        {f.syslogSettings, f.syslogTest},
        {f.snmpSettings, f.snmpTest},
        {f.snppSettings, f.snppTest},
        {f.webhookSettings, f.webhookTest},
    }};
    for (const MethodPage& page : pages_) {
        const bool on = page.enable->isChecked();
        parts[At(page.method)].first->setEnabled(on);
        parts[At(page.method)].second->setEnabled(on);
    }
    const std::tuple<QCheckBox*, QWidget*, QWidget*, QWidget*, QWidget*> logins[] = {
        {f.emailAuthenticate, f.emailUser, f.emailUserLabel, f.emailPassword, f.emailPasswordLabel},
        {f.smsAuthenticate, f.smsUser, f.smsUserLabel, f.smsPassword, f.smsPasswordLabel},
        {f.httpAuthenticate, f.httpUser, f.httpUserLabel, f.httpPassword, f.httpPasswordLabel},
    };
    for (const auto& [box, user, userLabel, password, passwordLabel] : logins) {
        for (QWidget* part : {user, userLabel, password, passwordLabel}) {
            part->setEnabled(box->isChecked());
        }
    }
    const bool post = f.httpMethod->currentText() == "Post";
    // The first two inner HTTP tabs apply only to Post.
    f.httpInner->setTabEnabled(0, post);
    f.httpInner->setTabEnabled(1, post);

    // The current tab's page decides the test button, since tab positions match pages_.
    const MethodPage& current = pages_[static_cast<std::size_t>(f.pages->currentIndex())];
    f.test->setText(QString("&Test Connection [%1]")
                        .arg(QString::fromUtf8(AlarmMethodType(current.method).data(),
                                               AlarmMethodType(current.method).size())));
    // Disabled while testing_ is set, so a second test cannot start from the button.
    f.test->setEnabled(current.enable->isChecked() && !testing_);
}

void AlarmOptionsDialog::FollowSnmpVersion() {
    Ui::AlarmOptionsDialog& f = *form_;
    // Index 0, 1 and 2 become SNMP version 1, 2 and 3 in TypedTest; index 2 relabels the
    // enterprise field as the password and limits it to kPasswordLength.
    const int version = f.snmpTestVersion->currentIndex();
    const bool first = version == 0;
    const bool third = version == 2;
    f.snmpTestOidNote->setVisible(first);
    f.snmpTestCommunityLabel->setVisible(!(version == 1));
    f.snmpTestCommunityLabel->setText(third ? "&Username" : "&Community");
    f.snmpTestCommunity->setVisible(first);
    f.snmpTestUser->setVisible(third);
    f.snmpTestEnterpriseLabel->setVisible(version != 1);
    f.snmpTestEnterpriseLabel->setText(third ? "Pa&ssword" : "&Enterprise");
    f.snmpTestEnterprise->setVisible(version != 1);
    f.snmpTestEnterprise->setMaxLength(third ? kPasswordLength : kEnterpriseLength);
}

void AlarmOptionsDialog::AddExtraField() {
    Ui::AlarmOptionsDialog& f = *form_;
    // Both parts are needed; the message sends the focus to the name field.
    if (f.httpExtraName->text().isEmpty() || f.httpExtraValue->text().isEmpty()) {
        Inform(
            QString("%1 or %2 is empty. Please input this field.").arg("Field Name", "Field Value"),
            *f.httpExtraName);
        return;
    }
    // New pairs go on top, and the inputs are cleared for the next pair.
    f.httpExtraList->insertTopLevelItem(
        0, new QTreeWidgetItem({f.httpExtraName->text(), f.httpExtraValue->text()}));
    f.httpExtraName->clear();
    f.httpExtraValue->clear();
}

void AlarmOptionsDialog::RemoveExtraField() {
    Ui::AlarmOptionsDialog& f = *form_;
    QTreeWidgetItem* selected = f.httpExtraList->currentItem();
    // A current item that is not selected is left alone, so Remove needs a visible selection.
    if (selected == nullptr || !selected->isSelected()) {
        return;
    }
    // The removed pair goes back into the inputs so it can be edited and added again.
    f.httpExtraName->setText(selected->text(0));
    f.httpExtraValue->setText(selected->text(1));
    delete selected;
}

// Checks tab positions first to last inclusive; Apply passes the whole range, Test only the
// current tab.
bool AlarmOptionsDialog::Valid(int first, int last) {
    for (int index = first; index <= last; ++index) {
        const MethodPage& page = pages_[static_cast<std::size_t>(index)];
        if (!page.enable->isChecked()) {
            continue;
        }
        if (const std::optional<FailedCheck> failed = CheckMethodPage(*form_, page.method)) {
            // On the first failure the failing tab, and its inner tab when set, come to front
            // before the message, so the focused field is visible.
            form_->pages->setCurrentIndex(index);
            if (failed->inner != nullptr) {
                failed->inner->setCurrentIndex(failed->innerPage);
            }
            Inform(failed->message, *failed->focus);
            return false;
        }
    }
    return true;
}

void AlarmOptionsDialog::Save() {
    // Every method is sent, disabled ones too, with its enable flag and entries.
    std::vector<MethodSave> methods;
    std::optional<std::vector<ExtraField>> extraFields;
    for (const MethodPage& page : pages_) {
        methods.push_back({std::string(AlarmMethodType(page.method)), page.enable->isChecked(),
                           TypedMethod(page)});
        // Extra fields go with the save only for an enabled HTTP method using Post; otherwise
        // extraFields stays unset and they are not part of this save.
        if (page.method == AlarmMethodKind::kSmsByHttp && page.enable->isChecked() &&
            form_->httpMethod->currentText() == "Post") {
            extraFields = TypedExtraFields();
        }
    }
    engine_.Methods().Save(
        std::move(methods), std::move(extraFields),
        Awaiting<Stored>([this](ConfigurationOutcome<Stored> saved) {
            if (!saved.value) {
                // Logged as a failed write always was; nothing of the save is stored.
                try {
                    std::rethrow_exception(saved.error);
                } catch (const MethodSaveError& error) {
                    // The error's method index is a page position, mapped to that method's log
                    // code; an error without one belongs to the extra fields.
                    const char* code = error.Method()
                                           ? kSaveFailures[At(pages_[*error.Method()].method)]
                                           : kExtraFieldsFailure;
                    WriteDiagnostic(std::string(code) + " : " + error.what(), kLevelError);
                } catch (const std::exception& error) {
                    // No connection: the first method's write is the one that failed.
                    WriteDiagnostic(std::string(kSaveFailures[0]) + " : " + error.what(),
                                    kLevelError);
                }
                // Apply stays enabled and the fields stay marked edited, so the operator can
                // retry.
                return;
            }
            Say("Option settings saved.");
            MarkUnedited();
            form_->apply->setEnabled(false);
        }));
}

std::vector<ExtraField> AlarmOptionsDialog::TypedExtraFields() const {
    const QTreeWidget& list = *form_->httpExtraList;
    std::vector<ExtraField> fields;
    for (int row = 0; row < list.topLevelItemCount(); ++row) {
        const QTreeWidgetItem& pair = *list.topLevelItem(row);
        // Names are kept as typed, values trimmed.
        fields.emplace_back(pair.text(0).toStdString(), pair.text(1).trimmed().toStdString());
    }
    return fields;
}

void AlarmOptionsDialog::Test() {
    const int index = form_->pages->currentIndex();
    const MethodPage& page = pages_[static_cast<std::size_t>(index)];
    // Steps in order: no test running, the page enabled, its test inputs filled, then its settings
    // valid; the last two tell the operator what is missing.
    if (testing_ || !page.enable->isChecked() || !TestInputsGiven(page.method) ||
        !Valid(index, index)) {
        return;
    }
    testing_ = true;
    // Disables the test button while the worker runs.
    FollowEnabling();
    // Only this test's answer shows: none, after a connection that failed.
    if (page.method == AlarmMethodKind::kWebhook || page.method == AlarmMethodKind::kSmsByHttp) {
        ShowResponse(page.method, "none", "");
    }
    // TypedTest runs here on the GUI thread as the capture is built, so the worker reads no
    // widgets. Assigning test_ requests stop on and joins any previous thread.
    test_ = std::jthread([this, method = page.method,
                          order = TypedTest(page.method)](const std::stop_token& stop) {
        const AlarmTestReport report{
            [this](const std::string& text) {
                // Widgets are touched only on the GUI thread, so each report is queued to the
                // dialog.
                QMetaObject::invokeMethod(
                    this,
                    [this, shown = QString::fromStdString(text)] {
                        StatusBar().showMessage(shown);
                    },
                    Qt::QueuedConnection);
            },
            [this, method](const std::string& statusLine, const std::string& body) {
                QMetaObject::invokeMethod(
                    this,
                    [this, method, statusLine, body] { ShowResponse(method, statusLine, body); },
                    Qt::QueuedConnection);
            }};
        RunAlarmTest(order, agent_, report, stop);
        // Queued after the run ends so the flag and the button are reset on the GUI thread.
        QMetaObject::invokeMethod(
            this,
            [this] {
                testing_ = false;
                FollowEnabling();
            },
            Qt::QueuedConnection);
    });
}

void AlarmOptionsDialog::ShowResponse(AlarmMethodKind method, const std::string& statusLine,
                                      const std::string& body) {
    QString shown = QString::fromStdString(statusLine);
    // Doubled so the label shows '&' instead of taking it as a mnemonic: "A&B" becomes "A&&B".
    shown.replace('&', "&&");
    if (method == AlarmMethodKind::kWebhook) {
        form_->webhookResponseLabel->setText(QString("Respo&nse: %1").arg(shown));
        form_->webhookResponse->setPlainText(QString::fromStdString(body));
    } else {
        form_->httpResponseGroup->setTitle(QString("Response: %1").arg(shown));
        form_->httpResponse->setPlainText(QString::fromStdString(body));
    }
}

// Checks the operator's test inputs, not the settings; the first empty one is reported and
// focused.
bool AlarmOptionsDialog::TestInputsGiven(AlarmMethodKind method) {
    Ui::AlarmOptionsDialog& f = *form_;
    std::vector<std::pair<QWidget*, const char*>> inputs;
    switch (method) {
        case AlarmMethodKind::kEmail:
            inputs = {{f.emailTestRecipient, "Recipient Email"}, {f.emailTestMessage, "Message"}};
            break;
        case AlarmMethodKind::kSms:
            inputs = {{f.smsTestPhone, "Phone Number"}, {f.smsTestMessage, "Message"}};
            break;
        case AlarmMethodKind::kSmsByHttp:
            inputs = {{f.httpTestMsisdn, "$MSISDN"}, {f.httpTestMessage, "$MESSAGE"}};
            break;
        case AlarmMethodKind::kSysLog:
            inputs = {{f.syslogTestMessage, "Message"}};
            break;
        case AlarmMethodKind::kSnmp:
            inputs = {{f.snmpTestOid, "Trap OID"}};
            break;
        case AlarmMethodKind::kSnpp:
            inputs = {{f.snppTestPager, "Pager ID"}, {f.snppTestMessage, "Message"}};
            break;
        case AlarmMethodKind::kWebhook:
            inputs = {{f.webhookTestMessage, "Message"}};
            break;
    }
    for (const auto& [field, label] : inputs) {
        if (FieldText(*field).isEmpty()) {
            Inform(QString("%1 is empty. Please input this field for testing connection.")
                       .arg(QString::fromUtf8(label)),
                   *field);
            return false;
        }
    }
    return true;
}

AlarmTestOrder AlarmOptionsDialog::TypedTest(AlarmMethodKind method) const {
    const Ui::AlarmOptionsDialog& f = *form_;
    // Host name and local IP come from the engine's settings, not from this dialog.
    const SettingsSnapshot settings = engine_.Settings();
    AlarmTestOrder order;
    order.method = method;
    // The settings come from the screen, not the store, so unsaved edits are what gets tested.
    order.settings = TypedSettings(pages_[At(method)]);
    switch (method) {
        case AlarmMethodKind::kEmail:
            order.recipient = Typed(*f.emailTestRecipient);
            order.message = Typed(*f.emailTestMessage);
            order.localName = settings->HostName;
            break;
        case AlarmMethodKind::kSms:
            order.recipient = Typed(*f.smsTestPhone);
            order.message = Typed(*f.smsTestMessage);
            break;
        case AlarmMethodKind::kSmsByHttp:
            order.recipient = Typed(*f.httpTestMsisdn);
            order.message = Typed(*f.httpTestMessage);
            order.portText = Typed(*f.httpPort);
            // The HTTP test uses the stored extra fields, not the rows on screen.
            order.extraFields = engine_.Configuration().Snapshot()->httpSmsExtraFields;
            break;
        case AlarmMethodKind::kSysLog:
            order.message = Typed(*f.syslogTestMessage);
            order.facility = NameToFacility(f.syslogTestFacility->currentText().toStdString());
            order.severity = NameToSeverity(f.syslogTestSeverity->currentText().toStdString());
            order.localIp = settings->LocalIP;
            break;
        case AlarmMethodKind::kSnmp:
            // Chooser index 0 to 2 gives version 1 to 3.
            order.snmpVersion = f.snmpTestVersion->currentIndex() + 1;
            order.trapOid = Typed(*f.snmpTestOid);
            order.community = f.snmpTestCommunity->currentText().toStdString();
            order.enterprise = Typed(*f.snmpTestEnterprise);
            order.snmpUser = Typed(*f.snmpTestUser);
            // For version 3 the enterprise field is relabeled Password, so it supplies both
            // values.
            order.snmpPassword = Typed(*f.snmpTestEnterprise);
            break;
        case AlarmMethodKind::kSnpp:
            order.recipient = Typed(*f.snppTestPager);
            order.message = Typed(*f.snppTestMessage);
            break;
        case AlarmMethodKind::kWebhook:
            order.message = Typed(*f.webhookTestMessage);
            order.localIp = settings->LocalIP;
            break;
    }
    return order;
}

}  // namespace trevalon
