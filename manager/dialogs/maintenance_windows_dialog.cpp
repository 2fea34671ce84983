/*
 * Edits the stored maintenance windows: the list of them sits beside the fields of one window, and
 * Save and Delete send that window to the engine's maintenance configuration. Every read or write
 * goes through Awaiting, so the dialog stays disabled until the outcome comes. Each successful
 * Save or Delete calls Load again, which refills both lists from a fresh listing and reselects the
 * window just saved. listing_ holds that listing, and the rows of both lists index into it: window
 * row r is listing_.windows[r], and rule row at+1 is listing_.rules[at], with row 0 being All. id_
 * names the window in the fields, 0 for a new one; it decides whether Save updates or inserts and
 * whether Delete is enabled.
 */
#include "manager/dialogs/maintenance_windows_dialog.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "engine/rules/source_pattern.h"
#include "engine/syslog_engine.h"
#include "manager/dialogs/check_list.h"
#include "manager/dialogs/dialog_widgets.h"
#include "manager/main_window/dialog_host.h"

namespace trevalon {
namespace {

// Monday first, as the dialog shows them; the window's days count from Sunday.
constexpr const char* kDayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// Maps a box, counted Monday first, to the window's weekday bit, which counts from Sunday. Box 0
// (Mon) gives 1, box 5 (Sat) gives 6, and box 6 (Sun) gives (6+1)%7 = 0.
int WeekdayOfBox(int box) {
    return (box + 1) % 7;
}

}  // namespace

MaintenanceWindowsDialog::MaintenanceWindowsDialog(DialogHost& window, SyslogEngine& engine)
    : ManagerDialog(window, "Maintenance Windows"), engine_(engine) {
    windows_ = new QListWidget;
    windows_->setStatusTip("The stored windows; pick one to update or delete it.");
    name_ = new QLineEdit;
    name_->setMaxLength(100);
    sources_ = new QLineEdit;
    sources_->setMaxLength(1000);
    sources_->setPlaceholderText("every source");
    sources_->setStatusTip(
        "Names, addresses, wildcards and address blocks, separated by commas, as in the rules.");
    rules_ = new QListWidget;
    rules_->setStatusTip("The rules the window holds back; All: every rule.");
    once_ = new QRadioButton("&Once");
    weekly_ = new QRadioButton("&Weekly");
    from_ = DateTimeField();
    to_ = DateTimeField();
    auto* days = new QHBoxLayout;
    for (const char* day : kDayNames) {
        days_.push_back(new QCheckBox(day));
        days->addWidget(days_.back());
    }
    days->addStretch();
    startTime_ = new QTimeEdit;
    startTime_->setDisplayFormat("HH:mm");
    duration_ = new QSpinBox;
    // The spin box itself keeps the duration between 1 and kMaxMaintenanceMinutes, so Save takes
    // its value without a check.
    duration_->setRange(1, kMaxMaintenanceMinutes);
    duration_->setSuffix(" min");
    duration_->setStatusTip("How long each time lasts; it may run past midnight.");

    auto* fields = new QFormLayout;
    fields->addRow(BuddyLabel("&Name <span style=\"color:red\">*</span>", name_), name_);
    fields->addRow(BuddyLabel("&Sources", sources_), sources_);
    fields->addRow(BuddyLabel("&Rules", rules_), rules_);
    auto* recurrence = new QHBoxLayout;
    recurrence->addWidget(once_);
    recurrence->addWidget(weekly_);
    recurrence->addStretch();
    fields->addRow("When", recurrence);
    fields->addRow(BuddyLabel("&From", from_), from_);
    fields->addRow(BuddyLabel("&To", to_), to_);
    fields->addRow("Days", days);
    fields->addRow(BuddyLabel("Start t&ime", startTime_), startTime_);
    fields->addRow(BuddyLabel("D&uration", duration_), duration_);

    auto* list = new QVBoxLayout;
    list->addWidget(BuddyLabel("Win&dows", windows_));
    list->addWidget(windows_, 1);
    auto* body = new QHBoxLayout;
    body->addLayout(list, 1);
    body->addLayout(fields, 2);

    QPushButton* save =
        HintedButton("Sa&ve", "Click to save the new window or update the changes.");
    delete_ = HintedButton("De&lete", "Click to delete the window.");
    QPushButton* clear = HintedButton("&Clear", "Click to clear the fields for a new window.");
    QPushButton* help = HintedButton("&Help", "Click to read about maintenance windows.");
    QPushButton* close = HintedButton("Close", "Click to close the window.");
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {save, delete_, clear, help, close}) {
        buttons->addWidget(button);
    }
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);
    layout->addWidget(&StatusBar());
    resize(700, 480);

    // Focus moves through the list, the fields in the order shown, the seven day boxes Monday
    // first, then the start time, the duration and Save.
    QWidget* order[] = {windows_, name_, sources_, rules_, once_, weekly_, from_, to_, days_[0]};
    for (std::size_t at = 1; at < std::size(order); ++at) {
        setTabOrder(order[at - 1], order[at]);
    }
    for (std::size_t at = 1; at < days_.size(); ++at) {
        setTabOrder(days_[at - 1], days_[at]);
    }
    setTabOrder(days_.back(), startTime_);
    setTabOrder(startTime_, duration_);
    setTabOrder(duration_, save);

    // The row indexes listing_.windows directly, because Show adds one item per window in listing
    // order. The row -1 that Clear's unselecting sends, and any row past the listing, are ignored.
    connect(windows_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && static_cast<std::size_t>(row) < listing_.windows.size()) {
            ShowWindow(listing_.windows[static_cast<std::size_t>(row)]);
        }
    });
    // toggled fires on once_ both when it is checked and when it is unchecked, so this one
    // connection also follows a switch to Weekly.
    connect(once_, &QRadioButton::toggled, this, [this] { FollowRecurrence(); });
    connect(rules_, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { FollowRuleTick(item); });
    connect(save, &QPushButton::clicked, this, [this] { Save(); });
    SaveByKeys(*save);
    connect(delete_, &QPushButton::clicked, this, [this] { Delete(); });
    // Unselecting first sends row -1, which the row handler ignores, so the stored window cannot
    // overwrite the fresh fields Clear shows next.
    connect(clear, &QPushButton::clicked, this, [this] {
        windows_->setCurrentRow(-1);
        Clear();
        Say("The fields have been cleared.");
    });
    connect(help, &QPushButton::clicked, this, [this] { Window().ShowHelp("maintenance.htm"); });
    connect(close, &QPushButton::clicked, this, [this] { this->close(); });
}

// Each showing reloads from the engine, so a reopened dialog shows what was saved since it last
// closed. Id 0 selects nothing and leaves the fields for a new window.
void MaintenanceWindowsDialog::showEvent(QShowEvent* event) {
    ManagerDialog::showEvent(event);
    Load(0);
}

// On failure the error box shows and the lists keep what they held. Otherwise Show rebuilds them
// from the listing that came.
void MaintenanceWindowsDialog::Load(int selectId) {
    engine_.Maintenance().List(Awaiting<MaintenanceConfiguration::Listing>(
        [this, selectId](ConfigurationOutcome<MaintenanceConfiguration::Listing> listing) {
            if (!listing.value) {
                ReportFailure("ERR91100", listing.error);
                return;
            }
            Show(*listing.value, selectId);
        }));
}

void MaintenanceWindowsDialog::Show(const MaintenanceConfiguration::Listing& listing,
                                    int selectId) {
    listing_ = listing;
    // Signals stay blocked while the lists are rebuilt, so clearing and refilling fires neither
    // FollowRuleTick nor the row handler on half-built lists.
    const QSignalBlocker quietRules(rules_);
    rules_->clear();
    QStringList rules;
    for (const auto& [id, name] : listing_.rules) {
        // A rule without a name is shown by its id: an unnamed rule 7 becomes "Rule 7".
        rules << QString::fromStdString(name.empty() ? "Rule " + std::to_string(id) : name);
    }
    FillCheckList(*rules_, rules);
    const QSignalBlocker quiet(windows_);
    windows_->clear();
    int selected = -1;
    for (const MaintenanceWindow& window : listing_.windows) {
        if (window.id == selectId) {
            // The count taken before addItem is the row this window's item is about to get.
            selected = windows_->count();
        }
        windows_->addItem(QString::fromStdString(window.name));
    }
    // The windows_ blocker is still active here, so setCurrentRow fires no row handler; ShowWindow
    // must therefore be called directly.
    if (selected >= 0) {
        windows_->setCurrentRow(selected);
        ShowWindow(listing_.windows[static_cast<std::size_t>(selected)]);
    } else {
        Clear();
    }
    name_->setFocus();
}

// The fresh window runs once from now to an hour later (3600 s). Its weekly start is 22:00, which
// is 22*60 = 1320 minutes past midnight.
void MaintenanceWindowsDialog::Clear() {
    MaintenanceWindow fresh;
    const QDateTime now = QDateTime::currentDateTime();
    fresh.start = LocalTimeOf(now);
    fresh.end = LocalTimeOf(now.addSecs(3600));
    fresh.startMinute = 22 * 60;
    ShowWindow(fresh);
    name_->setFocus();
}

// Copies the window into the fields and keeps its id in id_. All is ticked exactly when the window
// names no rules; rule row at+1 is ticked when that rule's id is among ruleIds. The blocker stops
// FollowRuleTick from unticking these as they are set.
void MaintenanceWindowsDialog::ShowWindow(const MaintenanceWindow& window) {
    id_ = window.id;
    name_->setText(QString::fromStdString(window.name));
    sources_->setText(QString::fromStdString(window.sources));
    const QSignalBlocker quietRules(rules_);
    SetTicked(*rules_, 0, window.ruleIds.empty());
    for (std::size_t at = 0; at < listing_.rules.size(); ++at) {
        SetTicked(*rules_, static_cast<int>(at) + 1,
                  window.ruleIds.contains(listing_.rules[at].first));
    }
    const bool weekly = window.recurrence == MaintenanceRecurrence::kWeekly;
    (weekly ? weekly_ : once_)->setChecked(true);
    // Only a one-time window sets From and To; for a weekly window they keep their old values, and
    // FollowRecurrence disables them.
    if (!weekly) {
        from_->setDateTime(DateTimeOf(window.start));
        to_->setDateTime(DateTimeOf(window.end));
    }
    for (std::size_t box = 0; box < days_.size(); ++box) {
        days_[box]->setChecked(window.days.test(WeekdayOfBox(static_cast<int>(box))));
    }
    // Minutes past midnight are split into hours and minutes: 1320 gives 22:00, and 1350 gives
    // 22:30.
    startTime_->setTime(QTime(window.startMinute / 60, window.startMinute % 60));
    duration_->setValue(window.durationMinutes);
    // Only a stored window, one with an id, can be deleted.
    delete_->setEnabled(id_ != 0);
    // Called directly because setChecked on a radio button that is already checked sends no
    // toggled signal.
    FollowRecurrence();
}

// Enables only the fields of the chosen recurrence: From and To for Once; the days, start time and
// duration for Weekly.
void MaintenanceWindowsDialog::FollowRecurrence() {
    const bool once = once_->isChecked();
    from_->setEnabled(once);
    to_->setEnabled(once);
    for (QCheckBox* day : days_) {
        day->setEnabled(!once);
    }
    startTime_->setEnabled(!once);
    duration_->setEnabled(!once);
}

// Only a tick acts; unticking leaves the other rows alone. Ticking All (row 0) unticks every rule
// row. Ticking rule row 3 unticks row 0 only, because for the other rows neither ticked == 0 nor
// row == 0 holds. The blocker keeps these unticks from calling back in here.
void MaintenanceWindowsDialog::FollowRuleTick(QListWidgetItem* item) {
    if (item->checkState() != Qt::Checked) {
        return;
    }
    const QSignalBlocker quiet(rules_);
    const int ticked = rules_->row(item);
    for (int row = 0; row < rules_->count(); ++row) {
        if (row != ticked && (ticked == 0 || row == 0)) {
            SetTicked(*rules_, row, false);
        }
    }
}

// Checks the fields in order (name, sources, rules, times) and stops at the first that fails, with
// Inform focusing it. An empty Sources means every source, so the pattern is only checked when
// something was typed.
void MaintenanceWindowsDialog::Save() {
    MaintenanceWindow window;
    window.id = id_;
    window.name = name_->text().trimmed().toStdString();
    window.sources = sources_->text().trimmed().toStdString();
    if (window.name.empty()) {
        Inform("Name is compulsory field.", *name_);
        return;
    }
    if (const SourcePattern sources(window.sources);
        !window.sources.empty() && !sources.Problem().empty()) {
        Inform(QString::fromStdString(sources.Problem()), *sources_);
        return;
    }
    // With All ticked, ruleIds stays empty, and ShowWindow reads an empty set back as All.
    if (!IsTicked(*rules_, 0)) {
        for (std::size_t at = 0; at < listing_.rules.size(); ++at) {
            if (IsTicked(*rules_, static_cast<int>(at) + 1)) {
                window.ruleIds.insert(listing_.rules[at].first);
            }
        }
        if (window.ruleIds.empty()) {
            Inform("Please tick the rules, or All.", *rules_);
            return;
        }
    }
    if (once_->isChecked()) {
        // A one-time window must end strictly after it starts; equal date-times are refused as
        // well.
        if (to_->dateTime() <= from_->dateTime()) {
            Inform("The window must end after it starts.", *to_);
            return;
        }
        window.start = LocalTimeOf(from_->dateTime());
        window.end = LocalTimeOf(to_->dateTime());
    } else {
        window.recurrence = MaintenanceRecurrence::kWeekly;
        for (std::size_t box = 0; box < days_.size(); ++box) {
            window.days.set(WeekdayOfBox(static_cast<int>(box)), days_[box]->isChecked());
        }
        if (window.days.none()) {
            Inform("Please tick the days of the week.", *days_[0]);
            return;
        }
        // For example, 22:30 gives 22*60+30 = 1350.
        window.startMinute = startTime_->time().hour() * 60 + startTime_->time().minute();
        window.durationMinutes = duration_->value();
    }
    // Taken before the call, so the message reflects whether the fields held a stored window when
    // Save was clicked; Load changes id_ afterwards.
    const bool updating = id_ != 0;
    engine_.Maintenance().Save(window,
                               Awaiting<int>([this, updating](ConfigurationOutcome<int> saved) {
                                   if (!saved.value) {
                                       ReportFailure("ERR91101", saved.error);
                                       return;
                                   }
                                   Say(updating ? "The maintenance window has been updated."
                                                : "New maintenance window has been saved.");
                                   // Reloading with the id from the outcome reselects the window
                                   // just saved, including a new one.
                                   Load(*saved.value);
                               }));
}

// A new window (id 0) has nothing to delete. After a deletion, Load(0) leaves the fields cleared
// for a new window.
void MaintenanceWindowsDialog::Delete() {
    if (id_ == 0) {
        return;
    }
    engine_.Maintenance().Delete(id_,
                                 Awaiting<Stored>([this](ConfigurationOutcome<Stored> deleted) {
                                     if (!deleted.value) {
                                         ReportFailure("ERR91102", deleted.error);
                                         return;
                                     }
                                     Say("The maintenance window has been deleted.");
                                     Load(0);
                                 }));
}

}  // namespace trevalon
