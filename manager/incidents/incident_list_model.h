#pragma once

// The rows of the Incidents window: one per incident shown, with its rule's name and its age at
// the last refresh, or, once resolved, how long it went.

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <vector>

#include "engine/model/incident.h"

namespace trevalon {

class IncidentListModel final : public QAbstractTableModel {
  public:
    struct Row {
        Incident incident;
        QString ruleName;
    };

    // A list of the same incidents changes its cells only, so the view keeps its selection;
    // another list replaces the rows. `now` in seconds since the epoch, for the age.
    void Show(std::vector<Row> rows, std::int64_t now);
    const Incident& At(int row) const { return rows_[static_cast<std::size_t>(row)].incident; }
    // -1 when the incident is not listed.
    int RowOf(std::int64_t id) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::vector<Row> rows_;
    std::int64_t now_ = 0;
};

}  // namespace trevalon
