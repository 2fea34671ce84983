/*
 * Stores a live list's rows in a deque with row 0 the newest, and reports every insert, removal,
 * reset and reorder to attached views through QAbstractTableModel's begin/end calls. The cap, when
 * set, trims from the bottom, both when it is lowered and before new rows go in on top. Display
 * and tooltip roles give the raw cell text, and odd rows get a background while tinting is on.
 */
#include "manager/live_lists/list_rows_model.h"

#include <QBrush>
#include <QColor>

#include <algorithm>
#include <functional>

namespace trevalon {
namespace {

const QColor kOddRowBackground(0xB7, 0xB7, 0xFF);

// Rows shorter than the captions read as empty cells instead of indexing past the end.
QString CellOf(const QStringList& row, int column) {
    return column < row.size() ? row[column] : QString();
}

}  // namespace

ListRowsModel::ListRowsModel(QStringList captions, QObject* parent)
    : QAbstractTableModel(parent), captions_(std::move(captions)) {}

void ListRowsModel::SetCap(std::size_t cap) {
    cap_ = cap;
    // Lowering the cap drops the oldest rows at once; raising it, or setting 0, removes nothing.
    if (cap_ != 0 && rows_.size() > cap_) {
        beginRemoveRows(QModelIndex(), static_cast<int>(cap_), static_cast<int>(rows_.size()) - 1);
        rows_.resize(cap_);
        endRemoveRows();
    }
}

void ListRowsModel::AddOnTop(std::vector<QStringList> rows) {
    if (rows.empty()) {
        return;
    }
    // Rows that the cap would push out at once are never shown.
    const std::size_t keep = cap_ == 0 ? rows.size() : std::min(rows.size(), cap_);
    const std::size_t total = rows_.size() + keep;
    const std::size_t pushedOut = cap_ != 0 && total > cap_ ? total - cap_ : 0;
    if (pushedOut > 0) {
        beginRemoveRows(QModelIndex(), static_cast<int>(rows_.size() - pushedOut),
                        static_cast<int>(rows_.size()) - 1);
        rows_.resize(rows_.size() - pushedOut);
        endRemoveRows();
    }
    beginInsertRows(QModelIndex(), 0, static_cast<int>(keep) - 1);
    // Only the newest `keep` entries are taken, and pushing each one to the front leaves the last
    // of `rows` at row 0.
    for (std::size_t at = rows.size() - keep; at < rows.size(); ++at) {
        rows_.push_front(std::move(rows[at]));
    }
    endInsertRows();
}

void ListRowsModel::Clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

void ListRowsModel::RemoveRows(std::vector<int> rows) {
    // The indices are put in descending order with duplicates dropped, so each erase leaves the
    // indices still to remove unchanged. Out-of-range indices are skipped.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const int row : rows) {
        if (row >= 0 && static_cast<std::size_t>(row) < rows_.size()) {
            beginRemoveRows(QModelIndex(), row, row);
            rows_.erase(rows_.begin() + row);
            endRemoveRows();
        }
    }
}

void ListRowsModel::sort(int column, Qt::SortOrder order) {
    emit layoutAboutToBeChanged();
    // A stable sort, so rows with equal cells keep their newest-first order relative to each
    // other.
    std::stable_sort(rows_.begin(), rows_.end(), [&](const QStringList& a, const QStringList& b) {
        const int compared = QString::localeAwareCompare(CellOf(a, column), CellOf(b, column));
        return order == Qt::AscendingOrder ? compared < 0 : compared > 0;
    });
    emit layoutChanged();
}

int ListRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ListRowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(captions_.size());
}

QVariant ListRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        return CellOf(Row(index.row()), index.column());
    }
    // Only odd rows get the brush; even rows keep the view's default background.
    if (role == Qt::BackgroundRole && tinted_ && index.row() % 2 == 1) {
        return QBrush(kOddRowBackground);
    }
    return {};
}

QVariant ListRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < captions_.size()) {
        return captions_[section];
    }
    return {};
}

}  // namespace trevalon
