#pragma once

// What every dialog of the manager shares: it is modeless, above the main window only and
// centred on the screen, opening it disables the main window's menu and tool buttons, and however
// it ends (Escape, Cancel, the frame, the program's own close) gives them back as they were, once.
// While the engine reads or saves the configuration for it, it waits disabled, showing
// "Loading…". Escape or the frame asks before dropping edits not saved yet.

#include <QDialog>
#include <QDialogButtonBox>
#include <QPointer>
#include <QStringList>

#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/configuration_worker.h"

class QAbstractButton;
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
    // Whether the tracked fields differ from what they held when last loaded or saved.
    bool Edited() const;
    // Escape: asks first when there are edits not saved.
    void reject() override;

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
    // The frame's close asks as Escape does.
    void closeEvent(QCloseEvent* event) override;
    // Every ending passes here, Escape too, which never sends a close event, and the main
    // window's close, which hides its dialogs.
    void hideEvent(QHideEvent* event) override;
    // The dialog has ended, however (a minimise is no ending): what it still runs or shows beside
    // it ends with it.
    virtual void Ended() {}
    DialogHost& Window() { return window_; }

    // The dialog's own one-panel status bar, made on first use; the dialog places it.
    QStatusBar& StatusBar();
    // The fields under `roots` are the dialog's edits; `changed` runs after each change of one.
    void TrackEdits(std::vector<QWidget*> roots, std::function<void()> changed);
    // What the tracked fields hold now is what is loaded or saved.
    void MarkUnedited();
    // Ctrl+S clicks `save` while it is enabled.
    void SaveByKeys(QAbstractButton& save);
    // The OK, Cancel and Help row of a list editor: OK runs `save`, Cancel says so and ends the
    // dialog as Escape does, Help opens `helpPage` of the guide.
    QDialogButtonBox& OkCancelHelp(const QString& helpPage, std::function<void()> save);

    // `text` in the main window's status bar and in the dialog's own.
    void Say(const QString& text);
    // A check that failed: an information box, its text in the dialog's status line too, and the
    // focus on the field to mend.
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
    bool openedBefore_ = false;
    QStatusBar* statusBar_ = nullptr;
    QLabel* loading_ = nullptr;
    // Operations of the configuration under way for the dialog, and the parts they disabled.
    int awaited_ = 0;
    std::vector<QPointer<QWidget>> waiting_;
    // What had the focus before they were disabled.
    QPointer<QWidget> refocus_;
    std::vector<QWidget*> tracked_;
    QStringList unedited_;
    // The question before edits are dropped is open.
    bool asking_ = false;
    // A close that drops the edits without asking is under way.
    bool dropping_ = false;
};

}  // namespace trevalon
