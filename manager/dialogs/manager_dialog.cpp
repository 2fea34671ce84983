#include "manager/dialogs/manager_dialog.h"

#include <QHideEvent>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>

#include "foundation/diagnostic_log.h"
#include "manager/main_window/dialog_host.h"

namespace trevalon {

ManagerDialog::ManagerDialog(DialogHost& window, const QString& caption, OnHide onHide)
    : QDialog(&window.DialogParent()), window_(window), onHide_(onHide) {
    setWindowTitle(caption);
    setModal(false);
    setWindowFlag(Qt::WindowStaysOnTopHint);
}

void ManagerDialog::showEvent(QShowEvent* event) {
    if (!holdsControls_) {
        holdsControls_ = true;
        window_.EnableMainControls(false);
    }
    QDialog::showEvent(event);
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
    field.setFocus();
}

void ManagerDialog::ReportFailure(const char* code, const std::exception& error) {
    ReportError(std::string(code) + " : " + error.what());
}

void ManagerDialog::ReportFailure(const char* code, const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& raised) {
        ReportFailure(code, raised);
    }
}

void ManagerDialog::Await() {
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
        if (part != statusBar_ && part->isEnabled() && !part->isWindow()) {
            part->setEnabled(false);
            waiting_.push_back(part);
        }
    }
}

void ManagerDialog::Arrived() {
    if (--awaited_ > 0) {
        return;
    }
    loading_->hide();
    for (QWidget* part : waiting_) {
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
    WriteDiagnostic(text, kLevelError);
    auto* box = new QMessageBox(QMessageBox::Critical, windowTitle(), QString::fromStdString(text),
                                QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

}  // namespace trevalon
