#pragma once

// The small widgets the list-and-fields dialogs build alike: hinted buttons, labels with their
// field, and date-and-time fields for the engine's local times.

#include <QDateTime>
#include <QString>

#include "foundation/clock.h"

class QDateTimeEdit;
class QLabel;
class QListWidget;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace trevalon {

// Dates and times as the dialogs show and take them, to the minute.
inline constexpr const char* kDialogDateTimeFormat = "yyyy-MM-dd HH:mm";

// A button that says what it does in the status bar and its tool tip; Enter does not press it.
QPushButton* HintedButton(const QString& text, const QString& hint);
// A field's label whose mnemonic moves the focus to it.
QLabel* BuddyLabel(const QString& text, QWidget* buddy);
// The left column of a list editor: its labelled list, and New and Delete beneath it.
struct ListColumn {
    QVBoxLayout* layout = nullptr;
    QListWidget* list = nullptr;
    QPushButton* add = nullptr;
    QPushButton* remove = nullptr;
};
ListColumn MakeListColumn(const QString& label, const QString& listHint, const QString& addHint,
                          const QString& removeHint);
// `text` with a mnemonic on its first letter not in `taken`, a word's first letter rather than
// another; the letter joins `taken`. Without a free letter, `text` as it is.
QString WithFreeLetter(const QString& text, QString& taken);
// A date-and-time field in kDialogDateTimeFormat with its calendar.
QDateTimeEdit* DateTimeField();

QDateTime DateTimeOf(const LocalTime& local);
LocalTime LocalTimeOf(const QDateTime& time);

}  // namespace trevalon
