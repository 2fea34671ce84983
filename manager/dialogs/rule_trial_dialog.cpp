/*
 * Builds the read-only result window for a rule trial: a wrapping summary label above a
 * four-column list of the matched rows, and a Close button that rejects the dialog.
 */
#include "manager/dialogs/rule_trial_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace trevalon {

RuleTrialDialog::RuleTrialDialog(QWidget* parent, const QString& summary,
                                 const std::vector<Row>& rows)
    : QDialog(parent), matches_(new QTreeWidget(this)) {
    setWindowTitle("Test Filtering Rule");
    auto* layout = new QVBoxLayout(this);
    auto* told = new QLabel(summary, this);
    told->setWordWrap(true);
    layout->addWidget(told);

    matches_->setHeaderLabels({"DateTime", "From IP", "Message", "Taken first by"});
    matches_->setRootIsDecorated(false);
    matches_->setUniformRowHeights(true);
    // The row's message fields fill the first columns and takenBy is appended after them, so a
    // message of three fields puts the rule's name in column 3.
    for (const Row& row : rows) {
        auto* item = new QTreeWidgetItem(matches_, QStringList(row.message) << row.takenBy);
        // The message column stretches and may cut long text, so its full text is also kept in the
        // tooltip.
        item->setToolTip(2, row.message.value(2));
    }
    matches_->header()->setStretchLastSection(false);
    for (int column : {0, 1, 3}) {
        matches_->resizeColumnToContents(column);
    }
    matches_->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    // With no matches only the summary shows, and the window is then sized smaller to fit it.
    matches_->setVisible(!rows.empty());
    layout->addWidget(matches_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(rows.empty() ? QSize(480, 120) : QSize(820, 360));
}

}  // namespace trevalon
