/*
 * Edits the engine's settings on the tabbed pages of the Designer form Ui::OptionsDialog. Each
 * showing refills the pages from the engine's current settings and marks them unedited, so Apply
 * wakes only once a field differs. Apply runs Valid and then Save. Save starts from a copy of the
 * current settings, overwrites what the pages hold, registers the service, publishes the settings
 * to the engine, reloads the TLS certificates and writes the settings file. Defaults refills the
 * pages without saving. chooseFile_ and openFile_ hold the file pickers as functions.
 */
#include "manager/dialogs/options_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>

#include <algorithm>
#include <optional>

#include "engine/syslog_engine.h"
#include "foundation/app_paths.h"
#include "foundation/settings_file.h"
#include "foundation/syslog_vocabulary.h"
#include "manager/dialogs/dialog_widgets.h"
#include "manager/live_lists/facility_colours.h"
#include "manager/main_window/dialog_host.h"
#include "ui_options_dialog.h"

namespace trevalon {
namespace {

constexpr int kLargestListNumber = 999;
constexpr int kSmallestBufferSize = 8192;
constexpr int kSmallestMessageSize = 2048;
// The entries of "Client Certificate", in list order, as the settings file spells them.
constexpr const char* kClientAuthSettings[] = {"off", "optional", "require"};

// Compares case-insensitively with the first two spellings only: "Optional" gives 1, and anything
// else, "require" and an empty setting included, gives 2.
int ClientAuthIndex(const std::string& setting) {
    const QString lowered = QString::fromStdString(setting).toLower();
    for (int index = 0; index < 2; ++index) {
        if (lowered == kClientAuthSettings[index]) {
            return index;
        }
    }
    return 2;  // the listener requires a certificate for anything it does not know
}

// A list of the numbers 1 to 999 showing `stored`, none selected when it is outside them.
void FillNumberList(QComboBox& list, int stored) {
    list.clear();
    for (int number = 1; number <= kLargestListNumber; ++number) {
        list.addItem(QString::number(number), number);
    }
    list.setCurrentIndex(list.findData(stored));
}

// The row cap's list: a stored cap outside 1-999 (0 is "no cap") gets an entry of its own at the
// top, so that saving without touching the list keeps it.
void FillRowCapList(QComboBox& list, int stored) {
    FillNumberList(list, stored);
    if (list.currentIndex() < 0) {
        list.insertItem(0, stored == 0 ? QString("0 (no limit)") : QString::number(stored), stored);
        list.setCurrentIndex(0);
    }
}

int ListNumber(const QComboBox& list) {
    // With nothing selected, as for a house-keeping day stored outside 1-999, the value saved
    // becomes 0.
    return list.currentIndex() < 0 ? 0 : list.currentData().toInt();
}

std::optional<int> WholeNumber(const QString& text) {
    // Empty text, text that is not a number and numbers outside int give no value.
    bool whole = false;
    const int value = text.toInt(&whole);
    return whole ? std::optional<int>(value) : std::nullopt;
}

QIcon Swatch(std::uint32_t rgb) {
    QPixmap swatch(20, 14);
    swatch.fill(QColor::fromRgb(rgb));
    QPainter painter(&swatch);
    painter.setPen(Qt::gray);
    // The rectangle is shrunk by one pixel so its right and bottom edges fall inside the 20x14
    // pixmap.
    painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    return QIcon(swatch);
}

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// The TLS field whose file a refused reload names first: the TLS context's reasons start with it.
QLineEdit& RefusedTlsField(Ui::OptionsDialog& form, const std::string& refused) {
    if (refused.starts_with("key file")) {
        return *form.tlsKey;
    }
    if (refused.starts_with("CA file")) {
        return *form.tlsCa;
    }
    if (refused.starts_with("permitted peers")) {
        return *form.tlsPermittedPeers;
    }
    // Any other reason points to the certificate field.
    return *form.tlsCertificate;
}

}  // namespace

OptionsDialog::OptionsDialog(DialogHost& window, SyslogEngine& engine,
                             ServiceRegistration registration)
    : ManagerDialog(window, "Options"),
      engine_(engine),
      registration_(std::move(registration)),
      form_(std::make_unique<Ui::OptionsDialog>()) {
    form_->setupUi(this);
    // Every page's tab in sight, whatever the desktop's font.
    resize(std::max(width(), form_->pages->tabBar()->sizeHint().width() + 40), height());
    layout()->addWidget(&StatusBar());
    BuildColourLists();
    // No overwrite question, since ChooseFilePath keeps only the folder of the name chosen.
    chooseFile_ = [this](const QString& title, const QString& folder, const QString& name) {
        return QFileDialog::getSaveFileName(this, title, folder + name, QString(), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };
    openFile_ = [this](const QString& title, const QString& folder) {
        return QFileDialog::getOpenFileName(this, title, folder,
                                            "PEM files (*.pem *.crt *.key);;All files (*)");
    };

    for (QCheckBox* box : {form_->udpEnable, form_->tcpEnable, form_->tlsEnable, form_->fileEnable,
                           form_->databaseBackupEnable}) {
        // clicked and not toggled: the setChecked calls in Fill send no clicked, so Fill ends with
        // its own FollowSwitches.
        connect(box, &QCheckBox::clicked, this, [this] { FollowSwitches(); });
    }
    connect(form_->apply, &QPushButton::clicked, this, [this] {
        if (Valid()) {
            Save();
        }
    });
    // close() sends a close event that is not spontaneous, so ManagerDialog ends the dialog
    // without asking about edits.
    connect(form_->cancel, &QPushButton::clicked, this, [this] {
        Window().SetStatus("Updating option settings cancel.");
        close();
    });
    connect(form_->defaults, &QPushButton::clicked, this, [this] { Defaults(); });
    connect(form_->choosePath, &QToolButton::clicked, this, [this] { ChooseFilePath(); });
    connect(form_->chooseTlsCertificate, &QToolButton::clicked, this, [this] {
        ChooseTlsFile(*form_->tlsCertificate, "Please select the TLS certificate file.");
    });
    connect(form_->chooseTlsKey, &QToolButton::clicked, this,
            [this] { ChooseTlsFile(*form_->tlsKey, "Please select the TLS private key file."); });
    connect(form_->chooseTlsCa, &QToolButton::clicked, this, [this] {
        ChooseTlsFile(*form_->tlsCa, "Please select the TLS CA certificates file.");
    });
    // Apply wakes up when a field holds something else than was loaded or saved.
    TrackEdits({form_->pages}, [this] { form_->apply->setEnabled(Edited()); });
    // Ctrl+S clicks Apply only while it is enabled, that is, while the pages are edited.
    SaveByKeys(*form_->apply);
}

OptionsDialog::~OptionsDialog() = default;

// Builds one colour list per facility, in wire order, into colourGrid. The letter after '&' in
// Apply's and Defaults' texts is taken first ("&Apply" gives 'a'); a text without '&' gives its
// first letter.
void OptionsDialog::BuildColourLists() {
    // Too many facilities for a letter each: those whose letters are all taken go without.
    QString taken;
    for (const QPushButton* button : {form_->apply, form_->defaults}) {
        taken += button->text().at(button->text().indexOf('&') + 1).toLower();
    }
    for (std::size_t wireCode = 0; wireCode < kFacilitiesInWireOrder.size(); ++wireCode) {
        std::string name;
        FacilityToName(kFacilitiesInWireOrder[wireCode], name);
        auto* list = new QComboBox;
        list->setIconSize(QSize(20, 14));
        for (const auto& [colour, rgb] : kNamedColours) {
            list->addItem(Swatch(rgb), QString::fromUtf8(colour.data(), colour.size()));
        }
        // colours_ is indexed by wire code, as settings.MessageColours is, and Fill and Save rely
        // on this.
        colours_[wireCode] = list;
        // "Kernel" ... "FTP Daemon" on the left, "NTP" ... "Local Use Seven" on the right.
        const int column = wireCode < kFacilityCount / 2 ? 0 : 2;
        const int row = static_cast<int>(wireCode % (kFacilityCount / 2));
        form_->colourGrid->addWidget(BuddyLabel(WithFreeLetter(Text(name), taken), list), row,
                                     column);
        form_->colourGrid->addWidget(list, row, column + 1);
    }
}

void OptionsDialog::showEvent(QShowEvent* event) {
    ManagerDialog::showEvent(event);
    // Filled before MarkUnedited, so the snapshot holds the loaded values. Apply is disabled
    // afterwards because filling may already have woken it.
    Fill(*engine_.Settings());
    // The page tabs take the first focus, which is no field's.
    form_->pages->tabBar()->setFocus();
    MarkUnedited();
    form_->apply->setEnabled(false);
    Window().SetStatus("Updating the settings.");
}

void OptionsDialog::Fill(const EngineSettings& settings) {
    Ui::OptionsDialog& f = *form_;
    const EngineSettings::SystemSection& system = settings.System;
    // Index 0 of the list stands for starting at start-up.
    f.initStart->setCurrentIndex(system.InitStart ? 0 : 1);
    f.runAsTray->setChecked(system.RunAsService);
    f.runAsService->setChecked(system.RunAsWinService);
    f.systemLogFilename->setText(Text(settings.SystemLog.Filename));
    FillNumberList(*f.systemLogHouseKeep, settings.SystemLog.HouseKeepDay);

    f.udpEnable->setChecked(system.SysLogUDPEnable);
    f.udpPort->setText(Text(system.SysLogPort));
    f.bufferSize->setText(QString::number(system.SysLogBufferSize));
    // The IP type is stored from 1 and the list counts from 0: type 1 is index 0, and Save adds
    // the 1 back.
    f.showingIp->setCurrentIndex(system.SysLogMessageIPType - 1);
    f.tcpEnable->setChecked(system.SysLogTCPEnable);
    f.tcpPort->setText(Text(system.SysLogTCPPort));
    f.tcpTimeout->setText(QString::number(system.SysLogTCPTimeout));
    f.maxMessageSize->setText(QString::number(system.SysLogMaxMessageSize));
    f.tlsEnable->setChecked(system.SysLogTLSEnable);
    f.tlsPort->setText(Text(system.SysLogTLSPort));
    f.tlsCertificate->setText(Text(system.SysLogTLSCertFile));
    f.tlsKey->setText(Text(system.SysLogTLSKeyFile));
    f.tlsClientAuth->setCurrentIndex(ClientAuthIndex(system.SysLogTLSClientAuth));
    f.tlsCa->setText(Text(system.SysLogTLSCAFile));
    f.tlsPermittedPeers->setText(Text(system.SysLogTLSPermittedPeers));
    f.tlsHandshakeTimeout->setText(QString::number(system.SysLogTLSHandshakeTimeout));

    FillRowCapList(*f.numberOfLogs, system.ShowLogItem);
    f.maxConcurrent->setText(QString::number(settings.Alarming.NoConcurrentAlarm));
    f.queuingAlarms->setText(QString::number(settings.Alarming.NoQueuingAlarm));
    f.queuingTime->setText(QString::number(settings.Alarming.QueningSecond));
    f.incidentOperator->setText(Text(settings.Alarming.IncidentOperator));

    f.host->setText(Text(settings.Database.Host));
    f.port->setText(Text(settings.Database.Port));
    f.username->setText(Text(settings.Database.DBUsername));
    f.password->setText(Text(settings.Database.DBPassword));

    f.fileEnable->setChecked(settings.FileBackup.Enable);
    f.filePath->setText(Text(settings.FileBackup.FilenamePath));
    f.fileName->setText(Text(settings.FileBackup.Filename));
    FillNumberList(*f.fileHouseKeep, settings.FileBackup.HouseKeepDay);
    f.databaseBackupEnable->setChecked(settings.DbBackup.Enable);
    f.databaseType->setText(Text(settings.DbBackup.Type));
    FillNumberList(*f.databaseHouseKeep, settings.DbBackup.HouseKeepDay);

    for (std::size_t wireCode = 0; wireCode < colours_.size(); ++wireCode) {
        const int at = colours_[wireCode]->findText(Text(settings.MessageColours[wireCode]));
        // A colour name the list does not hold shows as its first entry, which Save would then
        // store.
        colours_[wireCode]->setCurrentIndex(at < 0 ? 0 : at);
    }
    // The switches were set without clicks, so the fields they govern are enabled here.
    FollowSwitches();
}

void OptionsDialog::FollowSwitches() {
    Ui::OptionsDialog& f = *form_;
    for (QWidget* field : {static_cast<QWidget*>(f.udpPort), static_cast<QWidget*>(f.bufferSize),
                           static_cast<QWidget*>(f.showingIp)}) {
        field->setEnabled(f.udpEnable->isChecked());
    }
    f.tcpPort->setEnabled(f.tcpEnable->isChecked());
    f.tcpTimeout->setEnabled(f.tcpEnable->isChecked());
    // TCP and TLS share the maximum message size, so it stays enabled while either listener is on.
    f.maxMessageSize->setEnabled(f.tcpEnable->isChecked() || f.tlsEnable->isChecked());
    for (QWidget* field :
         {static_cast<QWidget*>(f.tlsPort), static_cast<QWidget*>(f.tlsCertificate),
          static_cast<QWidget*>(f.chooseTlsCertificate), static_cast<QWidget*>(f.tlsKey),
          static_cast<QWidget*>(f.chooseTlsKey), static_cast<QWidget*>(f.tlsClientAuth),
          static_cast<QWidget*>(f.tlsCa), static_cast<QWidget*>(f.chooseTlsCa),
          static_cast<QWidget*>(f.tlsPermittedPeers),
          static_cast<QWidget*>(f.tlsHandshakeTimeout)}) {
        field->setEnabled(f.tlsEnable->isChecked());
    }
    for (QWidget* field :
         {static_cast<QWidget*>(f.filePath), static_cast<QWidget*>(f.choosePath),
          static_cast<QWidget*>(f.fileName), static_cast<QWidget*>(f.fileHouseKeep)}) {
        field->setEnabled(f.fileEnable->isChecked());
    }
    f.databaseType->setEnabled(f.databaseBackupEnable->isChecked());
    f.databaseHouseKeep->setEnabled(f.databaseBackupEnable->isChecked());
}

// Checks the fields in a fixed order and stops at the first that fails. refuse walks up from the
// field to the page holding it, makes that page current and focuses the field. The port and size
// checks run even for listeners that are switched off.
bool OptionsDialog::Valid() {
    Ui::OptionsDialog& f = *form_;
    const auto refuse = [this, &f](QWidget& field, const QString& message) {
        // indexOf finds only the tab widget's own pages; the other ancestors return -1 and are
        // passed over.
        for (QWidget* page = &field; page != nullptr; page = page->parentWidget()) {
            if (f.pages->indexOf(page) >= 0) {
                f.pages->setCurrentWidget(page);
            }
        }
        Inform(message, field);
        return false;
    };
    const auto invalid = [](const char* name) {
        return QString("%1 is invalid integer or empty.").arg(name);
    };
    // A port outside 1-65535 could never be bound or reached.
    const auto port = [](const QLineEdit& field) {
        const std::optional<int> value = WholeNumber(field.text());
        // A port must be a whole number within 1-65535.
        return value && *value >= 1 && *value <= 65535;
    };
    if (!port(*f.udpPort)) {
        return refuse(*f.udpPort, invalid("SysLog UDP Port"));
    }
    const std::optional<int> buffer = WholeNumber(f.bufferSize->text());
    if (!buffer) {
        return refuse(*f.bufferSize, invalid("SysLog UDP Buffer Size"));
    }
    if (*buffer < kSmallestBufferSize) {
        return refuse(*f.bufferSize,
                      QString("%1 must be at least 8192KB.").arg("SysLog UDP Buffer Size"));
    }
    if (*buffer > kLargestBufferSize) {
        return refuse(*f.bufferSize,
                      QString("%1 must be at most 65536 bytes.").arg("SysLog UDP Buffer Size"));
    }
    if (!port(*f.tcpPort)) {
        return refuse(*f.tcpPort, invalid("SysLog TCP Port"));
    }
    const std::optional<int> maxMessage = WholeNumber(f.maxMessageSize->text());
    if (!maxMessage) {
        return refuse(*f.maxMessageSize, invalid("SysLog Max Message Size"));
    }
    if (*maxMessage < kSmallestMessageSize) {
        return refuse(*f.maxMessageSize,
                      QString("%1 must be at least 2048 bytes.").arg("SysLog Max Message Size"));
    }
    if (*maxMessage > kLargestMessageSize) {
        return refuse(*f.maxMessageSize,
                      QString("%1 must be at most 1048576 bytes.").arg("SysLog Max Message Size"));
    }
    if (!port(*f.tlsPort)) {
        return refuse(*f.tlsPort, invalid("SysLog TLS Port"));
    }
    // The files are required only with TLS on. The CA file is required only when client
    // certificates are not off (index 0); its nullptr entry is skipped otherwise.
    if (f.tlsEnable->isChecked()) {
        const std::pair<QLineEdit*, const char*> files[] = {
            {f.tlsCertificate, "SysLog TLS Certificate"},
            {f.tlsKey, "SysLog TLS Private Key"},
            {f.tlsClientAuth->currentIndex() == 0 ? nullptr : f.tlsCa,
             "SysLog TLS CA Certificates"},
        };
        for (const auto& [field, name] : files) {
            if (field != nullptr && field->text().isEmpty()) {
                return refuse(*field, QString("%1 field is empty.").arg(name));
            }
        }
    }
    const std::pair<QLineEdit*, const char*> numbers[] = {
        {f.tcpTimeout, "SysLog TCP Connection Timeout"},
        {f.tlsHandshakeTimeout, "SysLog TLS Handshake Timeout"},
        {f.maxConcurrent, "Max Concurrent Alarms"},
        {f.queuingAlarms, "No. of Queuing Alarms"},
        {f.queuingTime, "Alarm Queuing Time"},
    };
    // Timeouts and alarm counts must be whole numbers; their range is not checked.
    for (const auto& [field, name] : numbers) {
        if (!WholeNumber(field->text())) {
            return refuse(*field, invalid(name));
        }
    }
    if (f.host->text().isEmpty()) {
        return refuse(*f.host, QString("%1 field is empty.").arg("Database Host"));
    }
    if (!port(*f.port)) {
        return refuse(*f.port, invalid("Database Port"));
    }
    if (f.fileEnable->isChecked() && f.filePath->text().isEmpty()) {
        return refuse(*f.filePath, QString("%1 field is empty.").arg("SysLog File Backup Path"));
    }
    return true;
}

void OptionsDialog::Save() {
    Ui::OptionsDialog& f = *form_;
    // Starting from a copy of the current settings keeps the fields the pages do not show, such as
    // AppPath and LogFolder.
    EngineSettings settings = *engine_.Settings();
    EngineSettings::SystemSection& system = settings.System;
    system.InitStart = f.initStart->currentIndex() == 0;
    system.RunAsService = f.runAsTray->isChecked();
    system.RunAsWinService = f.runAsService->isChecked();
    settings.SystemLog.Filename = f.systemLogFilename->text().toStdString();
    settings.SystemLog.HouseKeepDay = ListNumber(*f.systemLogHouseKeep);
    system.SysLogUDPEnable = f.udpEnable->isChecked();
    system.SysLogPort = f.udpPort->text().toStdString();
    system.SysLogBufferSize = f.bufferSize->text().toInt();
    system.SysLogMessageIPType = f.showingIp->currentIndex() + 1;
    system.SysLogTCPEnable = f.tcpEnable->isChecked();
    system.SysLogTCPPort = f.tcpPort->text().toStdString();
    system.SysLogTCPTimeout = f.tcpTimeout->text().toInt();
    system.SysLogMaxMessageSize = f.maxMessageSize->text().toInt();
    system.SysLogTLSEnable = f.tlsEnable->isChecked();
    system.SysLogTLSPort = f.tlsPort->text().toStdString();
    system.SysLogTLSCertFile = f.tlsCertificate->text().toStdString();
    system.SysLogTLSKeyFile = f.tlsKey->text().toStdString();
    // List index 0-2 picks the spelling the settings file uses, as ClientAuthIndex reads it back.
    system.SysLogTLSClientAuth = kClientAuthSettings[f.tlsClientAuth->currentIndex()];
    system.SysLogTLSCAFile = f.tlsCa->text().toStdString();
    system.SysLogTLSPermittedPeers = f.tlsPermittedPeers->text().toStdString();
    system.SysLogTLSHandshakeTimeout = f.tlsHandshakeTimeout->text().toInt();
    system.ShowLogItem = ListNumber(*f.numberOfLogs);
    settings.Alarming.NoConcurrentAlarm = f.maxConcurrent->text().toInt();
    settings.Alarming.NoQueuingAlarm = f.queuingAlarms->text().toInt();
    settings.Alarming.QueningSecond = f.queuingTime->text().toInt();
    settings.Alarming.IncidentOperator = f.incidentOperator->text().trimmed().toStdString();
    settings.Database.Host = f.host->text().toStdString();
    settings.Database.Port = f.port->text().toStdString();
    settings.Database.DBUsername = f.username->text().toStdString();
    settings.Database.DBPassword = f.password->text().toStdString();
    settings.FileBackup.Enable = f.fileEnable->isChecked();
    settings.FileBackup.FilenamePath = f.filePath->text().toStdString();
    settings.FileBackup.Filename = f.fileName->text().toStdString();
    settings.FileBackup.HouseKeepDay = ListNumber(*f.fileHouseKeep);
    settings.DbBackup.Enable = f.databaseBackupEnable->isChecked();
    settings.DbBackup.Type = f.databaseType->text().toStdString();
    settings.DbBackup.HouseKeepDay = ListNumber(*f.databaseHouseKeep);
    for (std::size_t wireCode = 0; wireCode < colours_.size(); ++wireCode) {
        settings.MessageColours[wireCode] = colours_[wireCode]->currentText().toStdString();
    }

    registration_(settings, system.RunAsWinService);
    // The engine in this process takes them from its next message on, the live list at once.
    engine_.PublishSettings(settings);
    // The reload returns an empty text on success and otherwise the reason, which RefusedTlsField
    // reads.
    const std::string refused = engine_.ReloadCertificates();
    // The settings file is written only when EnsureConfFolder succeeds; the pages are marked
    // unedited after it either way.
    if (EnsureConfFolder(settings)) {
        SaveSettings(settings);
    }
    MarkUnedited();
    form_->apply->setEnabled(false);
    if (refused.empty()) {
        Say("Option settings saved.");
        return;
    }
    // The reception page is shown, and Inform focuses the field whose file the reason names.
    form_->pages->setCurrentWidget(form_->receptionPage);
    Inform(QString("Option settings saved, but the TLS certificates were not reloaded: %1. TLS "
                   "goes on with the certificates loaded before.")
               .arg(Text(refused)),
           RefusedTlsField(*form_, refused));
    // The reason is in the box; the status bars keep to what fits them.
    Say("Option settings saved, but the TLS certificates were not reloaded; TLS goes on with the "
        "certificates loaded before.");
}

// A default-constructed EngineSettings, keeping the install path and log folder, with both backups
// off, the file backup path set to the log folder and every colour Black. The pages are not marked
// unedited, so they count as edits until Apply or Cancel.
void OptionsDialog::Defaults() {
    EngineSettings defaults;
    const SettingsSnapshot current = engine_.Settings();
    defaults.AppPath = current->AppPath;
    defaults.LogFolder = current->LogFolder;
    defaults.FileBackup.Enable = false;
    defaults.FileBackup.FilenamePath = current->LogFolder;
    defaults.DbBackup.Enable = false;
    for (std::string& colour : defaults.MessageColours) {
        colour = "Black";
    }
    Fill(defaults);
    Window().SetStatus(
        "Reset the settings to default. Please click OK to save the settings, or Cancel to "
        "cancel the changes.");
}

void OptionsDialog::ChooseFilePath() {
    const SettingsSnapshot settings = engine_.Settings();
    const QString chosen =
        chooseFile_("Please select the backup SysLog file path.", Text(settings->LogFolder),
                    Text(settings->FileBackup.Filename));
    // A cancelled picker returns an empty name and leaves the field as it was. Otherwise only the
    // folder is kept, with a trailing "/": "/var/log/trev/backup.log" gives "/var/log/trev/".
    if (!chosen.isEmpty() && QFileInfo(chosen).absoluteDir().exists()) {
        form_->filePath->setText(QFileInfo(chosen).absolutePath() + "/");
    }
}

void OptionsDialog::ChooseTlsFile(QLineEdit& field, const QString& title) {
    // An empty field starts the picker in the installation's conf folder; otherwise it starts in
    // the folder of the file already named.
    const QString folder = field.text().isEmpty()
                               ? Text(InstallationFolder(engine_.Settings()->AppPath, "conf"))
                               : QFileInfo(field.text()).absolutePath();
    const QString chosen = openFile_(title, folder);
    if (!chosen.isEmpty()) {
        field.setText(chosen);
    }
}

}  // namespace trevalon
