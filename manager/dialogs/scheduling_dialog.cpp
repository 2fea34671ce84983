/*
 * Shows the weekly schedule as a grid of check boxes, one per hour and weekday, with a bold switch
 * heading each day column and each hour row, and stores it through the engine's schedule store.
 * Each time the dialog is shown the grid is reloaded from the store; Apply copies every cell into
 * a ScheduleWeek and saves it. Apply starts disabled, is enabled when focus enters a check box or
 * the Select All or Clear All button, and is disabled again after a load or a successful save. The
 * switches only drive the cells; they are never saved.
 */
#include "manager/dialogs/scheduling_dialog.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include <exception>

#include "engine/syslog_engine.h"
#include "manager/main_window/dialog_host.h"

namespace trevalon {
namespace {

constexpr int kDays = kScheduleDays;
constexpr int kHours = kScheduleHours;

// Captions by day index, Monday first; cells_[hour][day] and the stored week use the same day
// index.
constexpr std::array<const char*, kDays> kDayCaptions = {"Mon", "Tue", "Wed", "Thu",
                                                         "Fri", "Sat", "Sun"};

// A thin, plain grey line used as the separator between the grid's rows and columns.
QFrame* Line(QFrame::Shape shape) {
    auto* line = new QFrame;
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet("color: #C0C0C0;");
    return line;
}

QCheckBox* BoldSwitch(const QString& caption) {
    auto* box = new QCheckBox(caption);
    QFont font = box->font();
    font.setBold(true);
    box->setFont(font);
    return box;
}

}  // namespace

SchedulingDialog::SchedulingDialog(DialogHost& window, SyslogEngine& engine)
    : ManagerDialog(window, "Scheduling"), engine_(engine) {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(0);
    auto* time = new QLabel("Time");
    QFont bold = time->font();
    bold.setBold(true);
    time->setFont(bold);
    grid->addWidget(time, 0, 0);
    // Rows and columns of the grid alternate with thin lines: switches and cells on the even
    // places, lines on the odd ones.
    for (int day = 0; day < kDays; ++day) {
        // Day d sits in grid column 2 + 2d with its vertical line just left of it at 1 + 2d,
        // spanning all 2 * kHours + 1 rows: Monday in column 2 with its line at 1, Tuesday in
        // column 4 with its line at 3.
        days_[day] = BoldSwitch(kDayCaptions[day]);
        grid->addWidget(days_[day], 0, 2 + day * 2, Qt::AlignCenter);
        grid->addWidget(Line(QFrame::VLine), 0, 1 + day * 2, 2 * kHours + 1, 1);
    }
    for (int hour = 0; hour < kHours; ++hour) {
        // Hour h sits in grid row 2 + 2h with its horizontal line just above it, so hour 0 is row
        // 2 under the line in row 1 and hour 1 is row 4 under the line in row 3.
        const int row = 2 + hour * 2;
        grid->addWidget(Line(QFrame::HLine), row - 1, 0, 1, 2 * kDays + 1);
        // The hour is zero-padded to two digits, so hour 7 reads "07:00 - 07:59".
        hours_[hour] = BoldSwitch(QString("%1:00 - %1:59").arg(hour, 2, 10, QChar('0')));
        grid->addWidget(hours_[hour], row, 0);
        for (int day = 0; day < kDays; ++day) {
            cells_[hour][day] = new QCheckBox;
            grid->addWidget(cells_[hour][day], row, 2 + day * 2, Qt::AlignCenter);
        }
    }
    layout->addLayout(grid);

    // A switch set by hand or by the dialog sets its whole day or hour.
    for (int day = 0; day < kDays; ++day) {
        // Toggling a switch overwrites every cell of its column, so unticking it also clears cells
        // that were ticked one by one.
        connect(days_[day], &QCheckBox::toggled, this, [this, day](bool ticked) {
            for (auto& hour : cells_) {
                hour[day]->setChecked(ticked);
            }
        });
    }
    for (int hour = 0; hour < kHours; ++hour) {
        connect(hours_[hour], &QCheckBox::toggled, this, [this, hour](bool ticked) {
            for (QCheckBox* cell : cells_[hour]) {
                cell->setChecked(ticked);
            }
        });
    }

    auto* buttons = new QHBoxLayout;
    const auto button = [this, buttons](const char* caption, const char* hint) {
        auto* pushButton = new QPushButton(caption);
        pushButton->setStatusTip(hint);
        pushButton->setToolTip(hint);
        buttons->addWidget(pushButton);
        return pushButton;
    };
    buttons->addStretch();
    QPushButton* selectAll = button("&Select All", "Click to select all options");
    QPushButton* clearAll = button("C&lear All", "Click to unselect all options");
    apply_ = button("&Apply", "Click to save the alarming options");
    QPushButton* cancel = button("Cancel", "Click to cancel changes and close the window");
    layout->addLayout(buttons);
    layout->addWidget(&StatusBar());

    connect(selectAll, &QPushButton::clicked, this, [this] { SetAll(true); });
    connect(clearAll, &QPushButton::clicked, this, [this] { SetAll(false); });
    connect(apply_, &QPushButton::clicked, this, [this] { Apply(); });
    SaveByKeys(*apply_);
    connect(cancel, &QPushButton::clicked, this, [this] {
        Window().SetStatus("Updating option settings cancel.");
        close();
    });
    // Apply wakes up when the user reaches for the grid or the two buttons.
    for (QWidget* watched : findChildren<QCheckBox*>()) {
        watched->installEventFilter(this);
    }
    selectAll->installEventFilter(this);
    clearAll->installEventFilter(this);
}

void SchedulingDialog::showEvent(QShowEvent* event) {
    ManagerDialog::showEvent(event);
    Load();
}

bool SchedulingDialog::eventFilter(QObject* watched, QEvent* event) {
    // Focus arriving is taken as the start of an edit; the event then goes on to the base class's
    // filter.
    if (event->type() == QEvent::FocusIn) {
        apply_->setEnabled(true);
    }
    return ManagerDialog::eventFilter(watched, event);
}

void SchedulingDialog::Load() {
    // Each switch that was ticked emits toggled(false) when cleared and so clears its row or
    // column before the store's answer fills the cells.
    apply_->setEnabled(false);
    for (QCheckBox* day : days_) {
        day->setChecked(false);
    }
    for (QCheckBox* hour : hours_) {
        hour->setChecked(false);
    }
    engine_.Schedule().Load(Awaiting<ScheduleWeek>([this](ConfigurationOutcome<ScheduleWeek> week) {
        // On a failed read the cells keep what they held; the status message and the disabled
        // Apply follow in both cases.
        if (!week.value) {
            ReportFailure("ERR90100", week.error);
        } else {
            for (int hour = 0; hour < kHours; ++hour) {
                for (int day = 0; day < kDays; ++day) {
                    cells_[hour][day]->setChecked((*week.value)[hour][day]);
                }
            }
        }
        StatusBar().showMessage("You can update schedule now.");
        // The cells were filled in, not changed by the operator.
        apply_->setEnabled(false);
    }));
}

void SchedulingDialog::Apply() {
    // Value-initialised, so every hour and day starts false before the cells are copied in.
    ScheduleWeek week{};
    for (int hour = 0; hour < kHours; ++hour) {
        for (int day = 0; day < kDays; ++day) {
            week[hour][day] = cells_[hour][day]->isChecked();
        }
    }
    engine_.Schedule().Save(
        week, Awaiting<Stored>([this](ConfigurationOutcome<Stored> saved) {
            if (!saved.value) {
                // On failure Apply stays enabled, so the same week can be saved again.
                ReportFailure("ERR90101", saved.error);
                return;
            }
            StatusBar().showMessage("The new scheduling has been saved and will be effective now.");
            apply_->setEnabled(false);
        }));
}

void SchedulingDialog::SetAll(bool ticked) {
    // Only the cells change; the day and hour switches keep their state.
    for (auto& hour : cells_) {
        for (QCheckBox* cell : hour) {
            cell->setChecked(ticked);
        }
    }
}

}  // namespace trevalon
