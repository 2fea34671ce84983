/*
 * Presents the live message rows. On top of the base model's text and tint, each five-cell row is
 * coloured by its facility through the configured colours. Its first column shows a severity
 * badge, drawn once per severity at construction. RowOf fixes the cell order that these lookups
 * rely on.
 */
#include "manager/live_lists/live_message_model.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>

#include "manager/live_lists/facility_colours.h"

namespace trevalon {
namespace {

// Emergency ... Informational, then Debug (and any other name).
constexpr std::array<std::string_view, 7> kSeverityNames = {
    "Emergency", "Alert", "Critical", "Error", "Warning", "Notice", "Informational",
};
// One fill per name above plus one last slot, used for any severity not listed.
constexpr std::array<QRgb, 8> kSeverityFill = {
    0x8B0000, 0xC00000, 0xFF0000, 0xFF6A00, 0xFFC000, 0x2E8B57, 0x1E6FD0, 0x808080,
};

// Matches exactly and case-sensitively. An unknown name returns 7, the count of names, which is
// the last fill's slot.
std::size_t SeveritySlot(const QString& severityName) {
    for (std::size_t slot = 0; slot < kSeverityNames.size(); ++slot) {
        if (severityName == QLatin1String(kSeverityNames[slot].data(),
                                          static_cast<int>(kSeverityNames[slot].size()))) {
            return slot;
        }
    }
    return kSeverityNames.size();
}

// A round badge in the severity's colour; the more severe, the more of it is filled.
QIcon SeverityIcon(std::size_t slot) {
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(kSeverityFill[slot]).darker(140), 1));
    painter.setBrush(QColor(kSeverityFill[slot]));
    painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    // Slots 0 to 3, Emergency through Error, also get a white exclamation mark.
    if (slot <= 3) {
        painter.setPen(QPen(Qt::white, 2));
        painter.drawLine(QPointF(8, 5), QPointF(8, 9));
        painter.drawPoint(QPointF(8, 11.5));
    }
    return QIcon(picture);
}

}  // namespace

LiveMessageModel::LiveMessageModel(QObject* parent)
    : LiveMessageModel({"DateTime", "From IP", "Facility", "Severity", "Message"}, parent) {}

LiveMessageModel::LiveMessageModel(QStringList captions, QObject* parent)
    : ListRowsModel(std::move(captions), parent) {
    // Every badge is painted once here, so data only hands out the stored icon.
    for (std::size_t slot = 0; slot < severityIcons_.size(); ++slot) {
        severityIcons_[slot] = SeverityIcon(slot);
    }
}

void LiveMessageModel::SetColours(const EngineSettings& settings) {
    colours_.MessageColours = settings.MessageColours;
    // Every cell is reported changed, since a new colour set can alter any row's foreground.
    if (rowCount() > 0) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
}

QStringList LiveMessageModel::RowOf(const SyslogRecord& record) {
    return {QString::fromStdString(record.timeStamp), QString::fromStdString(record.source),
            QString::fromStdString(record.facilityName),
            QString::fromStdString(record.severityName), QString::fromStdString(record.content)};
}

QVariant LiveMessageModel::data(const QModelIndex& index, int role) const {
    // Rows of any other length get only the base model's text and tint.
    if (index.isValid() && Row(index.row()).size() == 5) {
        if (role == Qt::ForegroundRole) {
            // Cell 2 holds the facility name, and the whole row takes its colour, not only that
            // cell.
            return QColor(
                static_cast<QRgb>(FacilityRowColour(colours_, Row(index.row())[2].toStdString())));
        }
        if (role == Qt::DecorationRole && index.column() == 0) {
            return severityIcons_[SeveritySlot(Row(index.row())[3])];
        }
    }
    return ListRowsModel::data(index, role);
}

}  // namespace trevalon
