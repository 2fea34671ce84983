/*
 * Shows a non-modal list of the stored contact groups, read afresh from the engine each time the
 * dialog is shown. Each row keeps the group's id in a hidden first column. A double click passes
 * the id, the name and a close callback to picked_. The dialog stays disabled from showEvent until
 * Show gets the groups or a failure, which goes to reportFailure_ with code ERR90400.
 */
#include "manager/dialogs/contact_group_picker.h"

#include <QPointer>
#include <QTreeView>
#include <QVBoxLayout>

#include "engine/syslog_engine.h"

namespace trevalon {

ContactGroupPicker::ContactGroupPicker(QWidget& owner, SyslogEngine& engine, Picked picked,
                                       ReportFailure reportFailure)
    : QDialog(&owner, Qt::Dialog),
      engine_(engine),
      picked_(std::move(picked)),
      reportFailure_(std::move(reportFailure)),
      groups_({"ID", "Group Name"}),
      list_(new QTreeView) {
    setWindowTitle("Contact Group");
    setModal(false);
    list_->setModel(&groups_);
    list_->setRootIsDecorated(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The id column stays in the model, so a double click can still read it.
    list_->setColumnHidden(0, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
    resize(240, 280);
    connect(list_, &QTreeView::doubleClicked, this, [this] {
        const QModelIndexList selected = list_->selectionModel()->selectedRows();
        if (selected.isEmpty()) {
            return;
        }
        const QStringList& row = groups_.Row(selected.first().row());
        picked_(row.value(0).toLongLong(), row.value(1),
                [picker = QPointer<ContactGroupPicker>(this)] {
                    if (picker != nullptr) {
                        picker->close();
                    }
                });
    });
}

void ContactGroupPicker::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Each show empties the list and disables the dialog, so Loading() stays true until the answer
    // comes.
    groups_.Clear();
    setEnabled(false);
    engine_.Contacts().GroupsByNameDescending(
        [picker = QPointer<ContactGroupPicker>(this)](
            ConfigurationOutcome<std::vector<StoredGroup>> groups) {
            if (picker != nullptr) {
                picker->Show(groups);
            }
        });
}

void ContactGroupPicker::Show(const ConfigurationOutcome<std::vector<StoredGroup>>& groups) {
    setEnabled(true);
    // The dialog is enabled again even on failure. The stored error is rethrown only to reach the
    // std::exception and its message.
    if (!groups.value) {
        try {
            std::rethrow_exception(groups.error);
        } catch (const std::exception& error) {
            reportFailure_("ERR90400", error);
        }
        return;
    }
    std::vector<QStringList> added;
    for (const StoredGroup& group : *groups.value) {
        added.push_back({QString::number(group.id), QString::fromStdString(group.name)});
    }
    groups_.AddOnTop(std::move(added));
}

}  // namespace trevalon
