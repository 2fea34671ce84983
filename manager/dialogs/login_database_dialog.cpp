/*
 * Builds the database login dialog in code and pre-fills it from the engine's current settings.
 * Connect first checks that the port is a whole number. It then publishes the edited settings to
 * the engine, disables the Connect button and asks the engine to connect in the background.
 * Connected receives the outcome: it either asks for new parameters or calls Ready, which sets
 * connected_ and hides the dialog. Until connected_ is set, both Cancel and reject end the
 * application.
 */
#include "manager/dialogs/login_database_dialog.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "engine/syslog_engine.h"
#include "foundation/catalogue.h"
#include "manager/main_window/dialog_host.h"
#include "manager/main_window/qt_text.h"

namespace trevalon {
namespace {

// The caption is rich text with a red asterisk after it, used for the Host and Port rows.
QString Marked(const char* caption) {
    return QString("%1<span style=\"color:red\">*</span>").arg(caption);
}

}  // namespace

LoginDatabaseDialog::LoginDatabaseDialog(DialogHost& window, SyslogEngine& engine)
    : ManagerDialog(window, "Login Database", OnHide::kKeepControlsDisabled), engine_(engine) {
    setMinimumWidth(380);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox("Database Information");
    auto* fields = new QFormLayout(group);
    host_ = new QLineEdit;
    port_ = new QLineEdit;
    username_ = new QLineEdit;
    password_ = new QLineEdit;
    password_->setEchoMode(QLineEdit::Password);
    fields->addRow(Marked("&Host : "), host_);
    fields->addRow(Marked("&Port : "), port_);
    fields->addRow("&Username : ", username_);
    fields->addRow("Pass&word : ", password_);
    layout->addWidget(group);

    auto* buttons = new QHBoxLayout;
    connect_ = new QPushButton("&Connect");
    auto* cancelButton = new QPushButton("Cancel");
    buttons->addStretch();
    buttons->addWidget(connect_);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
    for (const char* line : {"Please make sure : ", "- Username and password are correct.",
                             "- MySQL has been installed in this machine.",
                             "- Or it can connect to other machine's MySQL."}) {
        layout->addWidget(new QLabel(line));
    }
    // The status bar inherited from ManagerDialog sits at the bottom, beneath the hints.
    layout->addWidget(&StatusBar());

    const SettingsSnapshot settings = engine_.Settings();
    host_->setText(QString::fromStdString(settings->Database.Host));
    port_->setText(QString::fromStdString(settings->Database.Port));
    username_->setText(QString::fromStdString(settings->Database.DBUsername));
    password_->setText(QString::fromStdString(settings->Database.DBPassword));
    StatusBar().showMessage("Please input the valid connecting parameters.");

    connect(connect_, &QPushButton::clicked, this, [this] { Connect(); });
    // The program ends; the login is still needed, so the service is not started.
    connect(cancelButton, &QPushButton::clicked, this, [] { QCoreApplication::quit(); });
}

void LoginDatabaseDialog::reject() {
    if (!connected_) {
        QCoreApplication::quit();
    }
}

void LoginDatabaseDialog::Connect() {
    bool whole = false;
    // The number itself is discarded and only the check matters: "3306" passes, while "" and "33a"
    // fail. The port is stored as the typed text.
    port_->text().toInt(&whole);
    if (!whole) {
        Inform(QString("%1 is invalid integer or empty.").arg("Database Port"), *port_);
        return;
    }
    // The current settings are copied and only the database fields are overwritten, so all other
    // settings are kept when publishing.
    EngineSettings settings = *engine_.Settings();
    settings.Database.Host = host_->text().toStdString();
    settings.Database.Port = port_->text().toStdString();
    settings.Database.DBUsername = username_->text().toStdString();
    settings.Database.DBPassword = password_->text().toStdString();
    engine_.PublishSettings(std::move(settings));

    // The button stays disabled while a connection attempt runs, so a second attempt cannot start;
    // Connected enables it again.
    connect_->setEnabled(false);
    engine_.ConnectDatabaseInBackground(
        [dialog = QPointer<LoginDatabaseDialog>(this)](StartUpOutcome outcome) {
            if (dialog != nullptr) {
                dialog->Connected(outcome);
            }
        });
}

void LoginDatabaseDialog::Connected(StartUpOutcome outcome) {
    connect_->setEnabled(true);
    // A login that is still needed means the parameters were refused. The dialog stays open and
    // the focus goes back to Host.
    if (outcome == StartUpOutcome::kLoginNeeded) {
        host_->setFocus();
        StatusBar().showMessage("The parameters are wrong, please input again.");
        return;
    }
    // A newly created database gets the first-start notice before the dialog proceeds as
    // connected.
    if (outcome == StartUpOutcome::kDatabaseCreated) {
        Say(QtText(catalogue::kFirstStartPatience));
    }
    Ready();
}

void LoginDatabaseDialog::Ready() {
    // The engine's start-up step logged that the application starts.
    connected_ = true;
    hide();
}

}  // namespace trevalon
