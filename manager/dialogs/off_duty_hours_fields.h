#pragma once

// A contact person's weekly off-duty hours as the contacts dialog enters them: a check box per
// weekday and the daily span from and to.

#include <QWidget>
#include <array>

#include "engine/model/off_duty_hours.h"

class QCheckBox;
class QFormLayout;
class QTimeEdit;

namespace trevalon {

class OffDutyHoursFields final : public QWidget {
  public:
    // Adds its labelled rows to `form`.
    explicit OffDutyHoursFields(QFormLayout& form);

    OffDutyHours Hours() const;
    void Show(const OffDutyHours& hours);
    // Monday first.
    QCheckBox& Day(int at) { return *days_[static_cast<std::size_t>(at)]; }
    QTimeEdit& From() { return *from_; }
    QTimeEdit& To() { return *to_; }

  private:
    std::array<QCheckBox*, 7> days_{};
    QTimeEdit* from_ = nullptr;
    QTimeEdit* to_ = nullptr;
};

}  // namespace trevalon
