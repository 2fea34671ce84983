#pragma once

// "Login Database": asks for the MySQL connection parameters when neither the system database
// nor the server could be reached at start-up, and makes the database ready with them.

#include "engine/syslog_engine.h"
#include "manager/dialogs/manager_dialog.h"

class QLineEdit;
class QPushButton;

namespace trevalon {

class LoginDatabaseDialog final : public ManagerDialog {
  public:
    LoginDatabaseDialog(DialogHost& window, SyslogEngine& engine);

    QLineEdit& Host() { return *host_; }
    QLineEdit& Port() { return *port_; }
    QLineEdit& Username() { return *username_; }
    QLineEdit& Password() { return *password_; }
    QStatusBar& Status() { return StatusBar(); }

  private:
    // Escape and the frame end the program as Cancel does, until the connection is made: without
    // a database the window has nothing to offer.
    void reject() override;
    // The parameters typed are published and the database made ready with them, off the window
    // thread; Connect waits meanwhile.
    void Connect();
    void Connected(StartUpOutcome outcome);
    void Ready();

    SyslogEngine& engine_;
    bool connected_ = false;
    QLineEdit* host_;
    QLineEdit* port_;
    QLineEdit* username_;
    QLineEdit* password_;
    QPushButton* connect_;
};

}  // namespace trevalon
