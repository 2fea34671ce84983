#pragma once

// The Filtering dialog's Test result: which messages of the live list the rule on screen would
// match, and which earlier rule would take each of them first.

#include <QDialog>
#include <QStringList>

#include <vector>

class QTreeWidget;

namespace trevalon {

class RuleTrialDialog final : public QDialog {
  public:
    // One matched message: its "DateTime", "From IP" and "Message", and the rule that takes it
    // first, as shown.
    struct Row {
        QStringList message;
        QString takenBy;
    };

    // `summary` says what was tried and how many matched; `rows` the matches, newest on top.
    RuleTrialDialog(QWidget* parent, const QString& summary, const std::vector<Row>& rows);

    QTreeWidget& Matches() { return *matches_; }

  private:
    QTreeWidget* matches_;
};

}  // namespace trevalon
