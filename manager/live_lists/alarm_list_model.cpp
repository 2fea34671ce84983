/*
 * Keeps the alarm list's rows in the shared capped row model. A queued alarm becomes a Pending row
 * on top, and a finished delivery rewrites the status cell of the row whose ID cell matches.
 */
#include "manager/live_lists/alarm_list_model.h"

namespace trevalon {
namespace {

// Index of "Status" in the captions below: ID 0, DateTime 1, Message 2, methods 3, recipients 4,
// Status 5.
constexpr int kStatusColumn = 5;

}  // namespace

AlarmListModel::AlarmListModel(QObject* parent)
    : ListRowsModel({"ID", "DateTime", "Message", "Alarm Methods", "Alarm SMS / Email / Pager / IP",
                     "Status", "Rule"},
                    parent) {}

void AlarmListModel::AddAlarmRow(std::int32_t id, const std::string& timeStamp,
                                 const std::string& text, const std::string& method,
                                 const std::string& recipients, const std::string& ruleName) {
    AddOnTop({{QString::number(id), QString::fromStdString(timeStamp), QString::fromStdString(text),
               QString::fromStdString(method), QString::fromStdString(recipients),
               QStringLiteral("Pending"), QString::fromStdString(ruleName)}});
}

// Searches linearly by the ID text in column 0, and the first match wins. A row already pushed out
// by the cap or cleared gives -1, and nothing changes.
int AlarmListModel::AlarmFinished(std::int32_t id, const std::string& resultText) {
    const QString caption = QString::number(id);
    for (int row = 0; row < rowCount(); ++row) {
        if (Row(row).value(0) == caption) {
            MutableRow(row)[kStatusColumn] = QString::fromStdString(resultText);
            emit dataChanged(index(row, kStatusColumn), index(row, kStatusColumn));
            return row;
        }
    }
    return -1;
}

}  // namespace trevalon
