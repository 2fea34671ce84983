/*
 * Table model for the Incidents list. Show swaps in new rows and records the time that ongoing
 * ages are measured against. RowOf finds an incident's row by its id. data formats each of the ten
 * columns as display text and serves no other role. A new list naming the same incidents in the
 * same order only updates the cells, so a view keeps its selection; any other list resets the
 * model.
 */
#include "manager/incidents/incident_list_model.h"

#include <QDateTime>

#include <algorithm>
#include <array>

#include "manager/main_window/byte_text.h"

namespace trevalon {
namespace {

constexpr std::array<const char*, 10> kCaptions = {
    "State", "ID",    "Rule",  "Source",    "Opened",
    "Age",   "Count", "Flaps", "Last Text", "Acknowledged By"};

// Formats a duration as MM:SS, or as H:MM:SS once it reaches an hour; negative values count as
// zero. For 3725 s: hours are 1, minutes are 62 % 60 = 2, seconds are 5, giving "1:02:05". For 65
// s the result is "01:05".
QString Age(std::int64_t seconds) {
    seconds = std::max<std::int64_t>(seconds, 0);
    const std::int64_t hours = seconds / 3600;
    const QString minutesAndSeconds = QString("%1:%2")
                                          .arg(seconds / 60 % 60, 2, 10, QChar('0'))
                                          .arg(seconds % 60, 2, 10, QChar('0'));
    return hours > 0 ? QString("%1:%2").arg(hours).arg(minutesAndSeconds) : minutesAndSeconds;
}

}  // namespace

void IncidentListModel::Show(std::vector<Row> rows, std::int64_t now) {
    now_ = now;
    // The lists count as the same only if they have equal length and the same id at every
    // position. A reordered list therefore resets the model.
    const bool same = std::equal(
        rows.begin(), rows.end(), rows_.begin(), rows_.end(),
        [](const Row& shown, const Row& next) { return shown.incident.id == next.incident.id; });
    if (!same) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    rows_ = std::move(rows);
    // With both lists empty, index(-1, ...) would be invalid, so no dataChanged is emitted.
    if (!rows_.empty()) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
}

int IncidentListModel::RowOf(std::int64_t id) const {
    const auto found = std::find_if(rows_.begin(), rows_.end(),
                                    [id](const Row& row) { return row.incident.id == id; });
    return found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
}

int IncidentListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int IncidentListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(kCaptions.size());
}

QVariant IncidentListModel::data(const QModelIndex& index, int role) const {
    // Other roles and invalid indices get an empty QVariant.
    if (role != Qt::DisplayRole || !index.isValid()) {
        return {};
    }
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    const Incident& incident = row.incident;
    switch (index.column()) {
        case 0:
            return ByteText(IncidentStateText(incident.state)) +
                   (incident.inMaintenance ? " (maintenance)" : "");
        case 1:
            return QString::number(incident.id);
        case 2:
            return row.ruleName;
        case 3:
            return ByteText(incident.source);
        case 4:
            return QDateTime::fromSecsSinceEpoch(incident.opened).toString("yyyy-MM-dd HH:mm:ss");
        case 5:
            // An ongoing incident ages up to now_, the time passed to Show. A resolved incident
            // shows how long it lasted, from opened to resolved.
            return Age((incident.Ongoing() ? now_ : incident.resolved) - incident.opened);
        case 6:
            return incident.count;
        case 7:
            return incident.flaps;
        case 8:
            return ByteText(incident.lastText);
        case 9:
            return ByteText(incident.acknowledgedBy);
        default:
            return {};
    }
}

QVariant IncidentListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columnCount()) {
        return {};
    }
    return QString(kCaptions[static_cast<std::size_t>(section)]);
}

}  // namespace trevalon
