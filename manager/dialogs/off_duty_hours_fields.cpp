/*
 * A contact's weekly off-duty hours. The widget itself is the row of seven day boxes; the
 * constructor adds it and the From and Until time fields as three labelled rows of the caller's
 * form. Hours reads the fields into an OffDutyHours, with the days as a bit mask and the times as
 * minutes past midnight, and Show writes such a value back. Both go through DayBit, so a box and
 * its bit always agree.
 */
#include "manager/dialogs/off_duty_hours_fields.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimeEdit>

#include "manager/dialogs/dialog_widgets.h"

namespace trevalon {
namespace {

constexpr std::array<const char*, 7> kDays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// The weekday bit of the box at `at`, Monday first, as LocalTime counts from Sunday.
int DayBit(std::size_t at) {
    // Monday (at 0) gives 1 << 1 = 2, Saturday (at 5) gives 1 << 6 = 64, and Sunday (at 6) gives 1
    // << 0 = 1.
    return 1 << ((at + 1) % 7);
}

QTimeEdit* TimeField() {
    auto* field = new QTimeEdit;
    field->setDisplayFormat("HH:mm");
    return field;
}

}  // namespace

OffDutyHoursFields::OffDutyHoursFields(QFormLayout& form) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    for (std::size_t at = 0; at < days_.size(); ++at) {
        days_[at] = new QCheckBox(kDays[at]);
        row->addWidget(days_[at]);
    }
    row->addStretch();
    setStatusTip("Escalation steps do not page the person on these days between the times.");
    setToolTip(statusTip());
    form.addRow(BuddyLabel("Off d&uty days", days_[0]), this);
    from_ = TimeField();
    to_ = TimeField();
    form.addRow(BuddyLabel("Off duty fr&om", from_), from_);
    form.addRow(BuddyLabel("Off duty unt&il", to_), to_);
}

OffDutyHours OffDutyHoursFields::Hours() const {
    OffDutyHours hours;
    for (std::size_t at = 0; at < days_.size(); ++at) {
        if (days_[at]->isChecked()) {
            hours.weekdays |= DayBit(at);
        }
    }
    // Seconds are dropped: 08:30 gives 8*60+30 = 510.
    hours.fromMinute = from_->time().hour() * 60 + from_->time().minute();
    hours.toMinute = to_->time().hour() * 60 + to_->time().minute();
    return hours;
}

void OffDutyHoursFields::Show(const OffDutyHours& hours) {
    for (std::size_t at = 0; at < days_.size(); ++at) {
        days_[at]->setChecked((hours.weekdays & DayBit(at)) != 0);
    }
    // 510 gives QTime(8, 30).
    from_->setTime(QTime(hours.fromMinute / 60, hours.fromMinute % 60));
    to_->setTime(QTime(hours.toMinute / 60, hours.toMinute % 60));
}

}  // namespace trevalon
