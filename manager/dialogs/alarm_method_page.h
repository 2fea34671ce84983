#pragma once

// How the pages of "Alarming Options" map onto the stored alarm methods: per method, the enable
// box and the fields after it in statement order, each bound to its widget.

#include <QString>

#include <array>
#include <vector>

#include "engine/configuration/alarm_method_store.h"
#include "engine/configuration/configuration_cache.h"

class QCheckBox;
class QWidget;

namespace Ui {
class AlarmOptionsDialog;
}

namespace trevalon {

// How a column is shown and written back.
enum class ColumnShape {
    kText,          // as stored; quoted
    kNumber,        // 0 shown empty; bare, empty as 0
    kStoredNumber,  // as stored; bare
    kFlag,          // a check box; 1 or 0
    kMethodChoice,  // "Get", anything else shown as "Post"; quoted
    kVerbChoice,    // "PUT", anything else shown as "POST"; quoted
};

struct BoundColumn {
    MethodField column;
    QWidget* field;  // QLineEdit, QPlainTextEdit, QCheckBox or QComboBox
    ColumnShape shape;
};

struct MethodPage {
    AlarmMethodKind method;
    QCheckBox* enable;
    std::vector<BoundColumn> columns;
};

std::array<MethodPage, kAlarmMethodCount> BindMethodPages(Ui::AlarmOptionsDialog& form);

// The page's enable box and fields from the method's stored row.
void ShowStoredMethod(const MethodPage& page, const StoredMethod& stored);
// The fields after the enable box, as entered.
std::vector<MethodEntry> TypedMethod(const MethodPage& page);

// The page's settings as an alarm of the method would use them, for a test with the values on
// screen. Numbers that do not read as whole numbers are 0.
AlarmMethodSettings TypedSettings(const MethodPage& page);

// The text of a line edit or memo.
QString FieldText(const QWidget& field);
void SetFieldText(QWidget& field, const QString& text);

}  // namespace trevalon
