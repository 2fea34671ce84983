/*
 * Builds the widgets that the list-and-fields dialogs share, each without a parent so that the
 * layout it joins takes it. It also converts between QDateTime and the engine's LocalTime, down to
 * the minute.
 */
#include "manager/dialogs/dialog_widgets.h"

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace trevalon {

QPushButton* HintedButton(const QString& text, const QString& hint) {
    auto* button = new QPushButton(text);
    button->setStatusTip(hint);
    button->setToolTip(hint);
    button->setAutoDefault(false);
    return button;
}

QLabel* BuddyLabel(const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

// The list gets stretch factor 1, so the New and Delete buttons stay at the column's foot. The
// caller connects the buttons and places the layout.
ListColumn MakeListColumn(const QString& label, const QString& listHint, const QString& addHint,
                          const QString& removeHint) {
    ListColumn column;
    column.layout = new QVBoxLayout;
    column.list = new QListWidget;
    column.list->setStatusTip(listHint);
    column.layout->addWidget(BuddyLabel(label, column.list));
    column.layout->addWidget(column.list, 1);
    auto* buttons = new QHBoxLayout;
    column.add = HintedButton("&New", addHint);
    column.remove = HintedButton("&Delete", removeHint);
    buttons->addWidget(column.add);
    buttons->addWidget(column.remove);
    column.layout->addLayout(buttons);
    return column;
}

// Two passes: the first takes only a letter or digit that starts a word, at position 0 or after a
// space, and the second takes any. Letters are compared lowercased. Example: "Save Rule" with
// taken "s" skips S, takes R at 5, and gives "Save &Rule", leaving taken "sr".
QString WithFreeLetter(const QString& text, QString& taken) {
    for (const bool initial : {true, false}) {
        for (qsizetype at = 0; at < text.size(); ++at) {
            const QChar letter = text.at(at).toLower();
            if (letter.isLetterOrNumber() && !taken.contains(letter) &&
                (!initial || at == 0 || text.at(at - 1) == ' ')) {
                taken += letter;
                return QString(text).insert(at, '&');
            }
        }
    }
    return text;
}

QDateTimeEdit* DateTimeField() {
    auto* edit = new QDateTimeEdit;
    edit->setDisplayFormat(kDialogDateTimeFormat);
    edit->setCalendarPopup(true);
    return edit;
}

// QTime(hour, minute) sets the seconds to 0; LocalTimeOf likewise copies only year to minute.
QDateTime DateTimeOf(const LocalTime& local) {
    return {QDate(local.year, local.month, local.day), QTime(local.hour, local.minute)};
}

LocalTime LocalTimeOf(const QDateTime& time) {
    LocalTime local;
    local.year = time.date().year();
    local.month = time.date().month();
    local.day = time.date().day();
    local.hour = time.time().hour();
    local.minute = time.time().minute();
    return local;
}

}  // namespace trevalon
