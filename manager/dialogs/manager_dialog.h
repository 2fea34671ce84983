#pragma once

// What every dialog of the manager shares: it is modeless, on top and centred on the screen,
// opening it disables the main window's menu and tool buttons, and however it ends (Escape,
// Cancel, the frame, the program's own close) gives them back as they were, once.

#include <QDialog>

#include <exception>
#include <string>

class QStatusBar;

namespace trevalon {

class MainWindow;

class ManagerDialog : public QDialog {
  public:
    // What hiding the dialog does to the main window's controls.
    enum class OnHide { kGiveControlsBack, kKeepControlsDisabled };

    ManagerDialog(MainWindow& window, const QString& caption,
                  OnHide onHide = OnHide::kGiveControlsBack);

  protected:
    void showEvent(QShowEvent* event) override;
    // Every ending passes here, Escape too, which never sends a close event, and the main
    // window's close, which hides its dialogs.
    void hideEvent(QHideEvent* event) override;
    // The dialog has ended, however (a minimise is no ending): what it still runs or shows beside
    // it ends with it.
    virtual void Ended() {}
    MainWindow& Window() { return window_; }

    // The dialog's own one-panel status bar, made on first use; the dialog places it.
    QStatusBar& StatusBar();
    // `text` in the main window's status bar and in the dialog's own.
    void Say(const QString& text);
    // A check that failed: an information box, and the focus on the field to mend.
    void Inform(const QString& text, QWidget& field);
    // A database failure: "<code> : <the error>" in an error box and in the log at ERROR.
    void ReportFailure(const char* code, const std::exception& error);
    // `text` in an error box and in the log at ERROR.
    void ReportError(const std::string& text);

  private:
    MainWindow& window_;
    OnHide onHide_;
    bool holdsControls_ = false;
    QStatusBar* statusBar_ = nullptr;
};

}  // namespace trevalon
