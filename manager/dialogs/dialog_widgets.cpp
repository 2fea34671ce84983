#include "manager/dialogs/dialog_widgets.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>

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
