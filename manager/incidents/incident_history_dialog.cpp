/*
 * Shows an incident's stored events in a dialog with one row per event, in the order given: the
 * local date and time, the event word with a capital first letter, the actor and the text. With no
 * events, a note is placed above the table, and the table is still shown, empty.
 */
#include "manager/incidents/incident_history_dialog.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "manager/main_window/byte_text.h"

namespace trevalon {
namespace {

// "opened" as "Opened": the event as the list's other words are written.
QString EventText(const std::string& event) {
    // Only the first character is raised, so "opened" gives "Opened". An empty string is returned
    // unchanged, because text[0] would be out of range.
    QString text = ByteText(event);
    if (!text.isEmpty()) {
        text[0] = text[0].toUpper();
    }
    return text;
}

}  // namespace

IncidentHistoryDialog::IncidentHistoryDialog(QWidget* parent, std::int64_t id,
                                             const std::vector<IncidentEvent>& events)
    : QDialog(parent), lines_(new QTreeWidget(this)) {
    setWindowTitle(QString("History of Incident %1").arg(id));
    auto* layout = new QVBoxLayout(this);
    if (events.empty()) {
        layout->addWidget(new QLabel("Nothing of this incident is stored yet.", this));
    }
    lines_->setHeaderLabels({"Time", "Event", "Actor", "Text"});
    lines_->setRootIsDecorated(false);
    lines_->setUniformRowHeights(true);
    for (const IncidentEvent& event : events) {
        auto* line = new QTreeWidgetItem(
            lines_, {QDateTime::fromSecsSinceEpoch(event.at).toString("yyyy-MM-dd HH:mm:ss"),
                     EventText(event.event), ByteText(event.actor), ByteText(event.text)});
        // The text column stretches and can cut long text short, so the tooltip holds the whole of
        // it.
        line->setToolTip(3, line->text(3));
    }
    // The first three columns are sized to their contents, and only the text column takes the
    // width that remains.
    lines_->header()->setStretchLastSection(false);
    for (int column : {0, 1, 2}) {
        lines_->resizeColumnToContents(column);
    }
    lines_->header()->setSectionResizeMode(3, QHeaderView::Stretch);
    lines_->setCurrentItem(lines_->topLevelItem(0));
    layout->addWidget(lines_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(720, 260);
}

}  // namespace trevalon
