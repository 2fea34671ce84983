/*
 * A dialog for editing on-call rotations: each rotation's name, its members in turn order, its
 * hand-over time and period, and its overrides. The list on the left and edited_ are kept row for
 * row, and every edit changes the selected Rotation in edited_ directly before the widgets are
 * redrawn from it. Nothing reaches the engine until OK, which checks every rotation and then sends
 * the edited rotations together with the ids of deleted stored ones. The showing_ flag is set
 * while the code itself fills widgets, so that the change signals this raises neither redraw the
 * selection again nor write widget values back into the model.
 */
#include "manager/dialogs/rotations_dialog.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>

#include "engine/syslog_engine.h"
#include "manager/dialogs/dialog_widgets.h"
#include "manager/main_window/dialog_host.h"

namespace trevalon {
namespace {

// The period's choices, as the combo box lists them.
enum PeriodChoice { kDaily, kWeekly, kEveryNDays };

// Formats a LocalTime for the override list and the on-call line.
QString Shown(const LocalTime& local) {
    return DateTimeOf(local).toString(kDialogDateTimeFormat);
}

}  // namespace

// Builds two columns: the rotation list with its add and delete buttons, and a grid for the
// selected rotation.
RotationsDialog::RotationsDialog(DialogHost& window, SyslogEngine& engine)
    : ManagerDialog(window, "Rotations"), engine_(engine) {
    // Made in the order Tab visits them.
    auto* columns = new QHBoxLayout;
    const ListColumn left =
        MakeListColumn("Rotat&ions", "The on-call rotations; select one to edit it.",
                       "Click to add a new rotation.", "Click to delete the selected rotation.");
    rotations_ = left.list;
    QPushButton* add = left.add;
    QPushButton* remove = left.remove;
    columns->addLayout(left.layout, 1);

    auto* right = new QGridLayout;
    name_ = new QLineEdit;
    // Gives Complete a non-empty, unique name to check, while keeping the length bounded.
    name_->setMaxLength(100);
    right->addWidget(BuddyLabel("Na&me <span style=\"color:red\">*</span>", name_), 0, 0);
    right->addWidget(name_, 0, 1, 1, 3);

    members_ = new QListWidget;
    members_->setStatusTip("The members in the order they take their turns.");
    right->addWidget(BuddyLabel("Mem&bers", members_), 1, 0);
    right->addWidget(members_, 2, 0, 1, 3);
    auto* memberButtons = new QVBoxLayout;
    person_ = new QComboBox;
    person_->setStatusTip("The contact person Add puts at the end of the turns.");
    QPushButton* addMember = HintedButton("&Add", "Click to add the person as the last member.");
    QPushButton* removeMember = HintedButton("&Remove", "Click to remove the selected member.");
    QPushButton* up = HintedButton("Move &Up", "Click to give the member an earlier turn.");
    QPushButton* down = HintedButton("Move Do&wn", "Click to give the member a later turn.");
    memberButtons->addWidget(BuddyLabel("&Person", person_));
    memberButtons->addWidget(person_);
    for (QPushButton* button : {addMember, removeMember, up, down}) {
        memberButtons->addWidget(button);
    }
    memberButtons->addStretch();
    right->addLayout(memberButtons, 2, 3);

    handOver_ = DateTimeField();
    handOver_->setStatusTip("The first member's turn begins then; later turns at the same time.");
    right->addWidget(BuddyLabel("&Hand-over", handOver_), 3, 0);
    right->addWidget(handOver_, 3, 1);
    period_ = new QComboBox;
    period_->addItems({"Daily", "Weekly", "Every N days"});
    days_ = new QSpinBox;
    // Covers the "Every N days" case; Daily and Weekly ignore this value when the period is taken.
    days_->setRange(1, 365);
    days_->setSuffix(" days");
    auto* periodRow = new QHBoxLayout;
    periodRow->addWidget(period_);
    periodRow->addWidget(BuddyLabel("N da&ys", days_));
    periodRow->addWidget(days_);
    periodRow->addStretch();
    right->addWidget(BuddyLabel("Peri&od", period_), 4, 0);
    right->addLayout(periodRow, 4, 1, 1, 3);

    overrides_ = new QListWidget;
    overrides_->setStatusTip("Who is on call instead of the member whose turn it is, and when.");
    right->addWidget(BuddyLabel("Override&s", overrides_), 5, 0);
    right->addWidget(overrides_, 6, 0, 1, 4);
    standIn_ = new QComboBox;
    from_ = DateTimeField();
    until_ = DateTimeField();
    auto* overrideRow = new QHBoxLayout;
    overrideRow->addWidget(BuddyLabel("S&tand-in", standIn_));
    overrideRow->addWidget(standIn_, 1);
    overrideRow->addWidget(BuddyLabel("&From", from_));
    overrideRow->addWidget(from_);
    overrideRow->addWidget(BuddyLabel("Unti&l", until_));
    overrideRow->addWidget(until_);
    right->addLayout(overrideRow, 7, 0, 1, 4);
    QPushButton* addOverride =
        HintedButton("Add O&verride", "Click to put the stand-in on call from, until.");
    QPushButton* removeOverride =
        HintedButton("Remove Overrid&e", "Click to remove the selected override.");
    auto* overrideButtons = new QHBoxLayout;
    overrideButtons->addWidget(addOverride);
    overrideButtons->addWidget(removeOverride);
    overrideButtons->addStretch();
    right->addLayout(overrideButtons, 8, 0, 1, 4);
    // Selectable, so the on-call summary can be copied.
    onCall_ = new QLabel;
    onCall_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    right->addWidget(onCall_, 9, 0, 1, 4);
    columns->addLayout(right, 3);

    QDialogButtonBox& buttons = OkCancelHelp("rotations.htm", [this] { Save(); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addWidget(&buttons);
    layout->addWidget(&StatusBar());
    resize(820, 560);

    // Every widget that only makes sense with a rotation selected; ShowRotation enables or
    // disables them together. The add button is left out so that a rotation can be created from an
    // empty list.
    fields_ = {name_, members_,  person_,     addMember,      removeMember, up,
               down,  handOver_, period_,     days_,          overrides_,   standIn_,
               from_, until_,    addOverride, removeOverride, remove};

    connect(rotations_, &QListWidget::currentRowChanged, this, [this] { ShowRotation(); });
    connect(add, &QPushButton::clicked, this, [this] { NewRotation(); });
    connect(remove, &QPushButton::clicked, this, [this] { DeleteRotation(); });
    connect(addMember, &QPushButton::clicked, this, [this] { AddMember(); });
    connect(removeMember, &QPushButton::clicked, this, [this] { RemoveMember(); });
    connect(up, &QPushButton::clicked, this, [this] { MoveMember(-1); });
    connect(down, &QPushButton::clicked, this, [this] { MoveMember(1); });
    connect(addOverride, &QPushButton::clicked, this, [this] { AddOverride(); });
    connect(removeOverride, &QPushButton::clicked, this, [this] { RemoveOverride(); });
    // textEdited fires only on user typing, not on the setText in ShowRotation, so the name goes
    // straight into the model and the list row without a feedback loop.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& name) {
        if (Rotation* rotation = Selected()) {
            rotation->name = name.toStdString();
            rotations_->currentItem()->setText(name);
        }
    });
    // The hand-over and period widgets all funnel into TakeFields, which ignores changes made
    // while showing_ is set.
    connect(handOver_, &QDateTimeEdit::dateTimeChanged, this, [this] { TakeFields(); });
    connect(period_, &QComboBox::currentIndexChanged, this, [this] { TakeFields(); });
    connect(days_, &QSpinBox::valueChanged, this, [this] { TakeFields(); });
}

// Each showing starts from an empty state and reloads from the engine, so edits left from a
// cancelled earlier visit are discarded. The clear runs under showing_ so that the row change does
// not redraw a rotation that no longer exists.
void RotationsDialog::showEvent(QShowEvent* event) {
    ManagerDialog::showEvent(event);
    showing_ = true;
    rotations_->clear();
    showing_ = false;
    edited_.clear();
    deleted_.clear();
    ShowRotation();
    // The read is asynchronous; until Show runs, the dialog shows no rotation and its fields are
    // disabled.
    engine_.Rotations().Read(Awaiting<RotationConfiguration::Reading>(
        [this](ConfigurationOutcome<RotationConfiguration::Reading> read) {
            Show(std::move(read));
        }));
}

// On a failed read, the error is reported and the dialog stays empty.
void RotationsDialog::Show(ConfigurationOutcome<RotationConfiguration::Reading> read) {
    if (!read.value) {
        ReportFailure("ERR91200", read.error);
        return;
    }
    showing_ = true;
    persons_ = std::move(read.value->persons);
    // Both person boxes carry the person's id as item data, which AddMember and AddOverride store
    // instead of the row.
    for (QComboBox* box : {person_, standIn_}) {
        box->clear();
        for (const StoredPerson& person : persons_) {
            box->addItem(QString::fromStdString(person.record.name), static_cast<int>(person.id));
        }
    }
    edited_ = std::move(read.value->rotations);
    for (const Rotation& rotation : edited_) {
        rotations_->addItem(QString::fromStdString(rotation.name));
    }
    showing_ = false;
    // setCurrentRow emits a change only when the row actually moves; with an empty list the row
    // stays -1, so ShowRotation is also called directly.
    rotations_->setCurrentRow(edited_.empty() ? -1 : 0);
    ShowRotation();
    rotations_->setFocus();
}

// Returns null both for no selection (-1) and for a row that edited_ does not hold.
Rotation* RotationsDialog::Selected() {
    const int row = rotations_->currentRow();
    return row >= 0 && row < static_cast<int>(edited_.size()) ? &edited_[row] : nullptr;
}

// Redraws every field from the selected rotation. With none selected, it shows blanks, now, and a
// weekly period, and disables the fields.
void RotationsDialog::ShowRotation() {
    if (showing_) {
        return;
    }
    showing_ = true;
    const Rotation* rotation = Selected();
    for (QWidget* field : fields_) {
        field->setEnabled(rotation != nullptr);
    }
    name_->setText(rotation != nullptr ? QString::fromStdString(rotation->name) : QString());
    const QDateTime now = QDateTime::currentDateTime();
    handOver_->setDateTime(rotation != nullptr ? DateTimeOf(rotation->start) : now);
    from_->setDateTime(now);
    // The override inputs are reset to a one-day window starting now for each rotation shown; they
    // are not part of the model.
    until_->setDateTime(now.addDays(1));
    const int period = rotation != nullptr ? rotation->periodDays : 7;
    // Example: periodDays 1 shows Daily, 7 shows Weekly, and 14 shows "Every N days" with 14 in
    // the spin box.
    period_->setCurrentIndex(period == 1 ? kDaily : period == 7 ? kWeekly : kEveryNDays);
    days_->setValue(period);
    days_->setEnabled(rotation != nullptr && period_->currentIndex() == kEveryNDays);
    showing_ = false;
    ShowMembers();
    ShowOverrides();
    ShowOnCall();
}

// Copies the hand-over and period widgets into the selected rotation. Example: choosing Weekly
// stores 7 whatever the spin box holds, and "Every N days" stores the spin box value.
void RotationsDialog::TakeFields() {
    Rotation* rotation = Selected();
    if (showing_ || rotation == nullptr) {
        return;
    }
    rotation->start = LocalTimeOf(handOver_->dateTime());
    const int choice = period_->currentIndex();
    days_->setEnabled(choice == kEveryNDays);
    rotation->periodDays = choice == kDaily ? 1 : choice == kWeekly ? 7 : days_->value();
    ShowOnCall();
}

// Falls back to "Person 42" for id 42 when that id is not among the persons read, so members never
// show blank.
QString RotationsDialog::PersonName(int id) const {
    for (const StoredPerson& person : persons_) {
        if (person.id == id) {
            return QString::fromStdString(person.record.name);
        }
    }
    return QString("Person %1").arg(id);
}

void RotationsDialog::ShowMembers() {
    members_->clear();
    if (const Rotation* rotation = Selected()) {
        for (const int member : rotation->members) {
            members_->addItem(PersonName(member));
        }
    }
}

void RotationsDialog::ShowOverrides() {
    overrides_->clear();
    if (const Rotation* rotation = Selected()) {
        for (const RotationOverride& override : rotation->overrides) {
            overrides_->addItem(
                QString("%1 from %2 until %3")
                    .arg(PersonName(override.person), Shown(override.from), Shown(override.to)));
        }
    }
}

void RotationsDialog::ShowOnCall() {
    const Rotation* rotation = Selected();
    if (rotation == nullptr) {
        onCall_->clear();
        return;
    }
    // By the clock the engine pages by, so that the dialog says whom a step would page.
    const LocalTime now = ToLocalTime(EngineClock().Now());
    // The next hand-over is evaluated at its own instant, so the summary names whoever takes over
    // then, including an override covering that moment.
    const std::optional<int> current = OnCall(*rotation, now);
    const LocalTime handOver = NextHandOver(*rotation, now);
    const std::optional<int> next = OnCall(*rotation, handOver);
    onCall_->setText(QString("On call now: %1; next: %2 from %3")
                         .arg(current ? PersonName(*current) : "nobody",
                              next ? PersonName(*next) : "nobody", Shown(handOver)));
}

// The new rotation starts at 09:00 today and has no members, so Save refuses it until one is
// added. setCurrentRow triggers ShowRotation through the row signal.
void RotationsDialog::NewRotation() {
    Rotation rotation;
    rotation.name = "New rotation";
    rotation.start = LocalTimeOf(QDateTime(QDate::currentDate(), QTime(9, 0)));
    edited_.push_back(rotation);
    rotations_->addItem(QString::fromStdString(rotation.name));
    rotations_->setCurrentRow(rotations_->count() - 1);
    name_->setFocus();
    name_->selectAll();
}

void RotationsDialog::DeleteRotation() {
    const int row = rotations_->currentRow();
    if (row < 0) {
        return;
    }
    // Only rotations with a stored id (non-zero) need deleting in the engine; unsaved ones just
    // vanish from edited_.
    if (edited_[row].id != 0) {
        deleted_.insert(edited_[row].id);
    }
    edited_.erase(edited_.begin() + row);
    // Removing the item may move the current row; showing_ suppresses that intermediate redraw,
    // and the explicit ShowRotation below covers the case where the row index does not change.
    showing_ = true;
    delete rotations_->takeItem(row);
    showing_ = false;
    // Keeps the same index where possible. Example: deleting row 2 of 3 selects row 1, and
    // deleting the only rotation leaves -1.
    rotations_->setCurrentRow(std::min(row, rotations_->count() - 1));
    ShowRotation();
    rotations_->setFocus();
}

void RotationsDialog::AddMember() {
    Rotation* rotation = Selected();
    if (rotation == nullptr || person_->currentIndex() < 0) {
        return;
    }
    // The same person can be added more than once; nothing here prevents repeated turns.
    rotation->members.push_back(person_->currentData().toInt());
    ShowMembers();
    members_->setCurrentRow(members_->count() - 1);
    ShowOnCall();
}

void RotationsDialog::RemoveMember() {
    Rotation* rotation = Selected();
    const int row = members_->currentRow();
    if (rotation == nullptr || row < 0) {
        return;
    }
    rotation->members.erase(rotation->members.begin() + row);
    ShowMembers();
    members_->setCurrentRow(std::min(row, members_->count() - 1));
    members_->setFocus();
    ShowOnCall();
}

// by is -1 (up) or +1 (down). Example: Move Up on row 0 gives to = -1 and does nothing; Move Down
// on the last row does nothing as well.
void RotationsDialog::MoveMember(int by) {
    Rotation* rotation = Selected();
    const int row = members_->currentRow();
    const int to = row + by;
    if (rotation == nullptr || row < 0 || to < 0 ||
        to >= static_cast<int>(rotation->members.size())) {
        return;
    }
    std::swap(rotation->members[row], rotation->members[to]);
    ShowMembers();
    members_->setCurrentRow(to);
    members_->setFocus();
    ShowOnCall();
}

void RotationsDialog::AddOverride() {
    Rotation* rotation = Selected();
    if (rotation == nullptr || standIn_->currentIndex() < 0) {
        return;
    }
    // An equal start and end is rejected too, so every stored override spans a positive interval.
    if (until_->dateTime() <= from_->dateTime()) {
        Inform("The override must end after it starts.", *until_);
        return;
    }
    rotation->overrides.push_back({standIn_->currentData().toInt(), LocalTimeOf(from_->dateTime()),
                                   LocalTimeOf(until_->dateTime())});
    ShowOverrides();
    overrides_->setCurrentRow(overrides_->count() - 1);
    ShowOnCall();
}

void RotationsDialog::RemoveOverride() {
    Rotation* rotation = Selected();
    const int row = overrides_->currentRow();
    if (rotation == nullptr || row < 0) {
        return;
    }
    rotation->overrides.erase(rotation->overrides.begin() + row);
    ShowOverrides();
    overrides_->setCurrentRow(std::min(row, overrides_->count() - 1));
    overrides_->setFocus();
    ShowOnCall();
}

// Selects each rotation in turn before checking it, so Inform's focused field shows the rotation
// that failed. On success, the last rotation is left selected.
bool RotationsDialog::Complete() {
    for (std::size_t at = 0; at < edited_.size(); ++at) {
        const Rotation& rotation = edited_[at];
        rotations_->setCurrentRow(static_cast<int>(at));
        if (QString::fromStdString(rotation.name).trimmed().isEmpty()) {
            Inform("Rotation Name is compulsory field.", *name_);
            return false;
        }
        for (std::size_t other = 0; other < at; ++other) {
            // Compares the exact stored names, untrimmed and case-sensitive, against earlier
            // rotations only, so each duplicate pair is reported once, at the later one.
            if (edited_[other].name == rotation.name) {
                Inform("Rotation Name must be unique.", *name_);
                return false;
            }
        }
        if (rotation.members.empty()) {
            Inform("Please add a member to the rotation.", *person_);
            return false;
        }
    }
    return true;
}

// On a failed save, the error is reported and the dialog stays open with the edits intact; only
// success closes it.
void RotationsDialog::Save() {
    if (!Complete()) {
        return;
    }
    // Deleted ids are passed as a vector built from the deleted_ set, so an id removed twice is
    // sent once.
    engine_.Rotations().Save(
        edited_, std::vector<int>(deleted_.begin(), deleted_.end()),
        Awaiting<std::vector<int>>([this](ConfigurationOutcome<std::vector<int>> saved) {
            if (!saved.value) {
                ReportFailure("ERR91201", saved.error);
                return;
            }
            Window().SetStatus("The rotations have been saved.");
            accept();
        }));
}

}  // namespace trevalon
