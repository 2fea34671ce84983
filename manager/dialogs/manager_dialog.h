#pragma once

// What every dialog of the manager shares: it is modeless, on top and centred on the screen,
// opening it disables the main window's menu and tool buttons, and however it ends (Escape,
// Cancel, the frame, the program's own close) gives them back as they were, once. While the
// engine reads or saves the configuration for it, it waits disabled, showing "Loading…".

#include <QDialog>
#include <QPointer>

#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/configuration_worker.h"

class QLabel;
class QStatusBar;

namespace trevalon {

class DialogHost;

class ManagerDialog : public QDialog {
  public:
    // What hiding the dialog does to the main window's controls.
    enum class OnHide { kGiveControlsBack, kKeepControlsDisabled };

    ManagerDialog(DialogHost& window, const QString& caption,
                  OnHide onHide = OnHide::kGiveControlsBack);

    // Whether an operation of the engine's configuration is under way for the dialog.
    bool Busy() const { return awaited_ > 0; }

  protected:
    // `then` for an operation of the engine's configuration: until its outcome comes the dialog
    // is disabled; `then` runs once it is enabled again, unless the dialog went first.
    template <class T>
    ConfigurationDone<T> Awaiting(std::function<void(ConfigurationOutcome<T>)> then) {
        Await();
        return [dialog = QPointer<ManagerDialog>(this),
                then = std::move(then)](ConfigurationOutcome<T> outcome) {
            if (dialog.isNull()) {
                return;
            }
            dialog->Arrived();
            then(std::move(outcome));
        };
    }

    void showEvent(QShowEvent* event) override;
    // Every ending passes here, Escape too, which never sends a close event, and the main
    // window's close, which hides its dialogs.
    void hideEvent(QHideEvent* event) override;
    // The dialog has ended, however (a minimise is no ending): what it still runs or shows beside
    // it ends with it.
    virtual void Ended() {}
    DialogHost& Window() { return window_; }

    // The dialog's own one-panel status bar, made on first use; the dialog places it.
    QStatusBar& StatusBar();
    // `text` in the main window's status bar and in the dialog's own.
    void Say(const QString& text);
    // A check that failed: an information box, and the focus on the field to mend.
    void Inform(const QString& text, QWidget& field);
    // A database failure: "<code> : <the error>" in an error box and in the log at ERROR.
    void ReportFailure(const char* code, const std::exception& error);
    // The same for what an operation of the engine's configuration raised.
    void ReportFailure(const char* code, const std::exception_ptr& error);
    // `text` in an error box and in the log at ERROR.
    void ReportError(const std::string& text);

  private:
    void Await();
    void Arrived();

    DialogHost& window_;
    OnHide onHide_;
    bool holdsControls_ = false;
    QStatusBar* statusBar_ = nullptr;
    QLabel* loading_ = nullptr;
    // Operations of the configuration under way for the dialog, and the parts they disabled.
    int awaited_ = 0;
    std::vector<QPointer<QWidget>> waiting_;
    // What had the focus before they were disabled.
    QPointer<QWidget> refocus_;
};

}  // namespace trevalon
