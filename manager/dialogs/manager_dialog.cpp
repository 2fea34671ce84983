/*
 * Base of the manager's dialogs. It ties together the main window's controls, the dialog's own
 * status bar, tracking of edits and waiting on the engine. showEvent disables the main window's
 * controls and hideEvent gives them back; holdsControls_ keeps the two paired, and spontaneous
 * events from the window system count for neither. reject, closeEvent and the snapshot taken by
 * MarkUnedited decide whether an ending asks before dropping edits. Await and Arrived count
 * configuration operations in awaited_: the first disables the dialog's enabled direct children,
 * and the last enables exactly those again.
 */
#include "manager/dialogs/manager_dialog.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QHideEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QStatusBar>

#include "foundation/diagnostic_log.h"
#include "manager/dialogs/field_values.h"
#include "manager/main_window/dialog_host.h"

namespace trevalon {

ManagerDialog::ManagerDialog(DialogHost& window, const QString& caption, OnHide onHide)
    : QDialog(&window.DialogParent()), window_(window), onHide_(onHide) {
    setWindowTitle(caption);
    // An ordinary child of the main window: the Help it opens can come in front of it.
    setModal(false);
}

void ManagerDialog::showEvent(QShowEvent* event) {
    // The flag keeps a second show, such as one after a minimise, from taking the controls twice,
    // which hideEvent would then give back only once.
    if (!holdsControls_) {
        holdsControls_ = true;
        window_.EnableMainControls(false);
    }
    QDialog::showEvent(event);
    // What the last opening said is no news to this one.
    if (statusBar_ != nullptr && !event->spontaneous() && openedBefore_) {
        statusBar_->clearMessage();
    }
    openedBefore_ = openedBefore_ || !event->spontaneous();
    // Centred on each show made by the program; a show from the window system, such as a restore,
    // keeps the place the operator left.
    if (const QScreen* screen = this->screen(); screen != nullptr && !event->spontaneous()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

void ManagerDialog::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // A spontaneous hide is the window system minimising the dialog, which goes on.
    if (event->spontaneous()) {
        return;
    }
    Ended();
    if (holdsControls_) {
        holdsControls_ = false;
        if (onHide_ == OnHide::kGiveControlsBack) {
            window_.EnableMainControls(true);
        }
    }
}

bool ManagerDialog::Edited() const {
    // With no tracked fields the dialog is never edited. Otherwise it is edited when the current
    // values differ from the snapshot MarkUnedited took.
    return !tracked_.empty() && FieldValues(tracked_) != unedited_;
}

void ManagerDialog::reject() {
    if (dropping_ || !Edited()) {
        QDialog::reject();
        return;
    }
    // A second Escape while the question is open does not open another box.
    if (asking_) {
        return;
    }
    asking_ = true;
    auto* box = new QMessageBox(QMessageBox::Question, windowTitle(),
                                "The changes are not saved. Close and drop them?",
                                QMessageBox::Discard | QMessageBox::Cancel, this);
    // Cancel is the default, so Enter in the box keeps the edits and the dialog.
    box->setDefaultButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box] {
        asking_ = false;
        if (box->clickedButton() == box->button(QMessageBox::Discard)) {
            QDialog::reject();
        }
    });
    box->open();
}

void ManagerDialog::closeEvent(QCloseEvent* event) {
    // Only the frame's close asks, through reject(); Cancel and the program's close do not.
    dropping_ = !event->spontaneous();
    QDialog::closeEvent(event);
    dropping_ = false;
}

void ManagerDialog::TrackEdits(std::vector<QWidget*> roots, std::function<void()> changed) {
    tracked_ = std::move(roots);
    OnEveryChange(tracked_, *this, changed);
}

void ManagerDialog::MarkUnedited() {
    unedited_ = FieldValues(tracked_);
}

void ManagerDialog::SaveByKeys(QAbstractButton& save) {
    auto* keys = new QShortcut(QKeySequence::Save, this);
    connect(keys, &QShortcut::activated, this, [button = &save] {
        // A disabled Save, for example while an operation is awaited, is not clicked.
        if (button->isEnabled()) {
            button->click();
        }
    });
}

QDialogButtonBox& ManagerDialog::OkCancelHelp(const QString& helpPage, std::function<void()> save) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                         QDialogButtonBox::Help);
    // Enter and Escape are theirs; some desktops' mnemonics would take letters of the fields.
    buttons->button(QDialogButtonBox::Ok)->setText("OK");
    buttons->button(QDialogButtonBox::Cancel)->setText("Cancel");
    buttons->button(QDialogButtonBox::Help)->setText("Help");
    connect(buttons, &QDialogButtonBox::helpRequested, this,
            [this, helpPage] { Window().ShowHelp(helpPage); });
    connect(buttons, &QDialogButtonBox::accepted, this, std::move(save));
    // Cancel goes through reject(), so unsaved edits are asked about as with Escape.
    connect(buttons, &QDialogButtonBox::rejected, this, [this] {
        Window().SetStatus("Updating option settings cancel.");
        reject();
    });
    return *buttons;
}

QStatusBar& ManagerDialog::StatusBar() {
    if (statusBar_ == nullptr) {
        statusBar_ = new QStatusBar(this);
        statusBar_->setSizeGripEnabled(false);
    }
    return *statusBar_;
}

void ManagerDialog::Say(const QString& text) {
    window_.SetStatus(text);
    StatusBar().showMessage(text);
}

void ManagerDialog::Inform(const QString& text, QWidget& field) {
    auto* box =
        new QMessageBox(QMessageBox::Information, windowTitle(), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    StatusBar().showMessage(text);
    field.setFocus();
}

void ManagerDialog::ReportFailure(const char* code, const std::exception& error) {
    // For example "ERR91100 : " followed by the exception's what().
    ReportError(std::string(code) + " : " + error.what());
}

void ManagerDialog::ReportFailure(const char* code, const std::exception_ptr& error) {
    try {
        // Rethrown only to reach what(); this overload handles std::exception only.
        std::rethrow_exception(error);
    } catch (const std::exception& raised) {
        ReportFailure(code, raised);
    }
}

void ManagerDialog::Await() {
    // Only the first of several overlapping operations disables the parts; later ones only add to
    // the count.
    if (awaited_++ > 0) {
        return;
    }
    if (loading_ == nullptr) {
        loading_ = new QLabel(QString::fromUtf8("Loading\u2026"));
        StatusBar().addPermanentWidget(loading_);
    }
    loading_->show();
    refocus_ = focusWidget();
    // Its parts rather than the dialog itself, whose status bar says why they wait.
    for (QWidget* part : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Only parts that are enabled now are disabled and recorded, so parts the dialog had
        // disabled itself stay disabled after Arrived. The status bar is skipped so "Loading…"
        // remains visible.
        if (part != statusBar_ && part->isEnabled() && !part->isWindow()) {
            part->setEnabled(false);
            waiting_.push_back(part);
        }
    }
}

void ManagerDialog::Arrived() {
    // The parts come back only when the last awaited operation arrives.
    if (--awaited_ > 0) {
        return;
    }
    loading_->hide();
    for (QWidget* part : waiting_) {
        // A part deleted meanwhile has become null in its QPointer and is skipped.
        if (part != nullptr) {
            part->setEnabled(true);
        }
    }
    waiting_.clear();
    // Where the operator was, unless the outcome moves the focus elsewhere.
    if (refocus_ != nullptr) {
        refocus_->setFocus();
    }
}

void ManagerDialog::ReportError(const std::string& text) {
    // Logged before the box opens, since open() returns at once and does not wait for the
    // operator.
    WriteDiagnostic(text, kLevelError);
    auto* box = new QMessageBox(QMessageBox::Critical, windowTitle(), QString::fromStdString(text),
                                QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

}  // namespace trevalon
