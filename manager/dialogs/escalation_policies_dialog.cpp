/*
 * Edits escalation policies, each a named chain of paging steps with a repeat count. The edits go
 * to a working copy that reaches the engine only on OK. Opening reads persons, groups, rotations
 * and policies in one call. stored_ keeps what was read, edited_ is the copy the policy list
 * mirrors row for row, and deleted_ collects the identifiers of stored policies that were removed.
 * Selecting a policy or step fills the fields through ShowPolicy and ShowStep, and each change to
 * a step field writes back through TakeStep; showing_ keeps the two directions from feeding each
 * other while the code fills fields. Save validates the whole copy, then issues deletions and
 * saves of changed policies, accepting only when every answer succeeded.
 */
#include "manager/dialogs/escalation_policies_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

#include "engine/syslog_engine.h"
#include "manager/dialogs/dialog_widgets.h"
#include "manager/main_window/dialog_host.h"

namespace trevalon {
namespace {

// The person methods in the order the check boxes show them, with their captions.
constexpr std::array<AlarmMethodKind, 4> kStepMethods = {
    AlarmMethodKind::kEmail, AlarmMethodKind::kSms, AlarmMethodKind::kSmsByHttp,
    AlarmMethodKind::kSnpp};
// The captions match kStepMethods index for index. methods_ is built in this order, and ShowStep
// and TakeStep pair box at with kStepMethods[at].
constexpr std::array<const char*, 4> kStepMethodCaptions = {"&Email", "&SMS", "SMS &by HTTP",
                                                            "SN&PP"};

// Checkable rows of names, each carrying its identifier.
template <class Stored, class NameOf>
void FillNames(QListWidget& list, const std::vector<Stored>& stored, NameOf nameOf) {
    list.clear();
    for (const Stored& row : stored) {
        auto* item = new QListWidgetItem(QString::fromStdString(nameOf(row)), &list);
        // The identifier rides in UserRole as an int, which TickIds, TickedIds and NamesOf read
        // back; each row starts unchecked.
        item->setData(Qt::UserRole, static_cast<int>(row.id));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

// Checks exactly the rows whose identifier is in ids and unchecks the rest; an id with no row is
// ignored. The check changes may emit itemChanged, which TakeStep ignores while showing_ is set.
void TickIds(QListWidget& list, const std::vector<int>& ids) {
    for (int row = 0; row < list.count(); ++row) {
        QListWidgetItem* item = list.item(row);
        const bool named =
            std::find(ids.begin(), ids.end(), item->data(Qt::UserRole).toInt()) != ids.end();
        item->setCheckState(named ? Qt::Checked : Qt::Unchecked);
    }
}

// Identifiers come back in list order, not the order they were ticked.
std::vector<int> TickedIds(const QListWidget& list) {
    std::vector<int> ids;
    for (int row = 0; row < list.count(); ++row) {
        if (list.item(row)->checkState() == Qt::Checked) {
            ids.push_back(list.item(row)->data(Qt::UserRole).toInt());
        }
    }
    return ids;
}

// Names come in list order; an id with no row, such as a person deleted since, adds no name.
QStringList NamesOf(const QListWidget& list, const std::vector<int>& ids) {
    QStringList names;
    for (int row = 0; row < list.count(); ++row) {
        const int id = list.item(row)->data(Qt::UserRole).toInt();
        if (std::find(ids.begin(), ids.end(), id) != ids.end()) {
            names << list.item(row)->text();
        }
    }
    return names;
}

}  // namespace

EscalationPoliciesDialog::EscalationPoliciesDialog(DialogHost& window, SyslogEngine& engine)
    : ManagerDialog(window, "Escalation Policies"), engine_(engine) {
    // Made in the order Tab visits them.
    auto* columns = new QHBoxLayout;
    // The left column lists the policies; its New and Delete buttons add and remove policies in
    // the copy.
    const ListColumn left = MakeListColumn(
        "Polic&ies", "The escalation policies; select one to edit its steps.",
        "Click to add a new escalation policy.", "Click to delete the selected policy.");
    policies_ = left.list;
    QPushButton* add = left.add;
    QPushButton* remove = left.remove;
    columns->addLayout(left.layout, 1);

    auto* right = new QGridLayout;
    name_ = new QLineEdit;
    name_->setMaxLength(100);
    right->addWidget(BuddyLabel("Na&me <span style=\"color:red\">*</span>", name_), 0, 0);
    right->addWidget(name_, 0, 1, 1, 3);
    // The number of extra runs of the whole chain; 0 runs it once.
    repeats_ = new QSpinBox;
    repeats_->setRange(0, 99);
    repeats_->setSuffix(" more times");
    repeats_->setStatusTip("How many times the whole chain runs again after its last step.");
    right->addWidget(BuddyLabel("Repeat the &chain", repeats_), 1, 0);
    right->addWidget(repeats_, 1, 1);

    steps_ = new QListWidget;
    steps_->setStatusTip("The steps in the order they page while nobody acknowledges.");
    right->addWidget(BuddyLabel("S&teps", steps_), 2, 0);
    right->addWidget(steps_, 3, 0, 1, 3);
    auto* stepButtons = new QVBoxLayout;
    QPushButton* addStep = HintedButton("&Add Step", "Click to add a step at the end.");
    QPushButton* removeStep = HintedButton("&Remove Step", "Click to remove the selected step.");
    QPushButton* up = HintedButton("Move &Up", "Click to page the selected step earlier.");
    QPushButton* down = HintedButton("Move Do&wn", "Click to page the selected step later.");
    for (QPushButton* button : {addStep, removeStep, up, down}) {
        stepButtons->addWidget(button);
    }
    stepButtons->addStretch();
    right->addLayout(stepButtons, 3, 3);

    contacts_ = new QListWidget;
    contacts_->setStatusTip("The contact persons the step pages; Space ticks one.");
    groups_ = new QListWidget;
    groups_->setStatusTip("The contact groups whose members the step pages; Space ticks one.");
    right->addWidget(BuddyLabel("C&ontacts", contacts_), 4, 0);
    right->addWidget(BuddyLabel("&Groups", groups_), 4, 2);
    right->addWidget(contacts_, 5, 0, 1, 2);
    right->addWidget(groups_, 5, 2, 1, 2);
    rotation_ = new QComboBox;
    rotation_->setStatusTip("The rotation whose person on call the step pages too.");
    right->addWidget(BuddyLabel("On-ca&ll rotation", rotation_), 6, 0);
    right->addWidget(rotation_, 6, 1, 1, 3);
    auto* methods = new QHBoxLayout;
    methods->addWidget(new QLabel("Page by"));
    for (std::size_t at = 0; at < methods_.size(); ++at) {
        methods_[at] = new QCheckBox(kStepMethodCaptions[at]);
        methods->addWidget(methods_[at]);
    }
    methods->addStretch();
    right->addLayout(methods, 7, 0, 1, 4);
    wait_ = new QSpinBox;
    wait_->setRange(0, 10080);
    wait_->setSuffix(" minutes");
    wait_->setStatusTip("How long the step waits for an acknowledgement before the next pages.");
    auto* waitRow = new QHBoxLayout;
    waitRow->addWidget(BuddyLabel("t&hen wait", wait_));
    waitRow->addWidget(wait_);
    waitRow->addStretch();
    right->addLayout(waitRow, 8, 0, 1, 4);
    columns->addLayout(right, 3);

    // OK runs Save instead of accepting; Save calls accept itself once everything is stored.
    QDialogButtonBox& buttons = OkCancelHelp("escalation.htm", [this] { Save(); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addWidget(&buttons);
    layout->addWidget(&StatusBar());
    resize(760, 520);

    // policyFields_ are enabled only while a policy is current, and stepFields_ only while a step
    // is. New is in neither list, so a policy can always be added. Add Step needs a policy, so it
    // sits with the policy fields.
    policyFields_ = {name_, repeats_, steps_, addStep, remove};
    stepFields_ = {contacts_, groups_, rotation_, wait_, removeStep, up, down};
    for (QCheckBox* method : methods_) {
        stepFields_.push_back(method);
    }

    connect(policies_, &QListWidget::currentRowChanged, this, [this] { ShowPolicy(); });
    connect(steps_, &QListWidget::currentRowChanged, this, [this] { ShowStep(); });
    connect(add, &QPushButton::clicked, this, [this] { NewPolicy(); });
    connect(remove, &QPushButton::clicked, this, [this] { DeletePolicy(); });
    connect(addStep, &QPushButton::clicked, this, [this] { AddStep(); });
    connect(removeStep, &QPushButton::clicked, this, [this] { RemoveStep(); });
    connect(up, &QPushButton::clicked, this, [this] { MoveStep(-1); });
    connect(down, &QPushButton::clicked, this, [this] { MoveStep(1); });
    // Name edits go straight into the copy and the list item. textEdited, unlike textChanged, does
    // not fire when ShowPolicy calls setText, so no guard is needed.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& name) {
        if (EscalationPolicy* policy = Policy()) {
            policy->name = name.toStdString();
            policies_->currentItem()->setText(name);
        }
    });
    // The suffix follows every value. The policy takes the value only outside showing_, because
    // ShowPolicy's setValue also emits valueChanged.
    connect(repeats_, &QSpinBox::valueChanged, this, [this](int repeats) {
        repeats_->setSuffix(repeats == 1 ? " more time" : " more times");
        if (EscalationPolicy* policy = Policy(); policy != nullptr && !showing_) {
            policy->repeats = repeats;
        }
    });
    // Every step field leads to TakeStep, which copies the whole step from the widgets.
    connect(contacts_, &QListWidget::itemChanged, this, [this] { TakeStep(); });
    connect(groups_, &QListWidget::itemChanged, this, [this] { TakeStep(); });
    connect(rotation_, &QComboBox::currentIndexChanged, this, [this] { TakeStep(); });
    connect(wait_, &QSpinBox::valueChanged, this, [this] { TakeStep(); });
    for (QCheckBox* method : methods_) {
        connect(method, &QCheckBox::toggled, this, [this] { TakeStep(); });
    }
}

// Clearing the list under showing_ keeps currentRowChanged from running ShowPolicy midway. The
// ShowPolicy call after it, with no current row, disables all fields until the read arrives, and
// edits from an earlier opening are dropped.
void EscalationPoliciesDialog::showEvent(QShowEvent* event) {
    ManagerDialog::showEvent(event);
    showing_ = true;
    policies_->clear();
    showing_ = false;
    edited_.clear();
    deleted_.clear();
    ShowPolicy();
    engine_.Escalations().Read(Awaiting<EscalationConfiguration::Reading>(
        [this](ConfigurationOutcome<EscalationConfiguration::Reading> read) {
            Show(std::move(read));
        }));
}

// On failure the fields stay disabled and ERR90700 is reported. showing_ covers the fills, so
// ShowPolicy and TakeStep do not run on half-filled lists.
void EscalationPoliciesDialog::Show(ConfigurationOutcome<EscalationConfiguration::Reading> read) {
    if (!read.value) {
        ReportFailure("ERR90700", read.error);
        return;
    }
    showing_ = true;
    FillNames(*contacts_, read.value->persons,
              [](const StoredPerson& person) { return person.record.name; });
    FillNames(*groups_, read.value->groups, [](const StoredGroup& group) { return group.name; });
    rotation_->clear();
    // "(none)" carries 0, which StepText and Complete treat as no rotation.
    rotation_->addItem("(none)", 0);
    for (const trevalon::Rotation& rotation : read.value->rotations) {
        rotation_->addItem(QString::fromStdString(rotation.name), rotation.id);
    }
    // stored_ stays as read; Save compares each edited policy with it to skip unchanged ones.
    stored_ = std::move(read.value->policies);
    edited_ = stored_;
    for (const EscalationPolicy& policy : edited_) {
        policies_->addItem(QString::fromStdString(policy.name));
    }
    showing_ = false;
    // The explicit ShowPolicy covers the case where setCurrentRow left the row number unchanged
    // and emitted nothing.
    policies_->setCurrentRow(edited_.empty() ? -1 : 0);
    ShowPolicy();
    policies_->setFocus();
}

// The list row indexes edited_; this works because the two are always added to and erased from
// together. The result is null when no row is current.
EscalationPolicy* EscalationPoliciesDialog::Policy() {
    const int row = policies_->currentRow();
    return row >= 0 && row < static_cast<int>(edited_.size()) ? &edited_[row] : nullptr;
}

// Null without a current policy, or without a current step row in it.
EscalationStep* EscalationPoliciesDialog::Step() {
    EscalationPolicy* policy = Policy();
    const int row = steps_->currentRow();
    return policy != nullptr && row >= 0 && row < static_cast<int>(policy->steps.size())
               ? &policy->steps[row]
               : nullptr;
}

// Fills the policy fields, or blanks and disables them when no policy is current. Step rows are
// rebuilt under showing_ so currentRowChanged does not reach ShowStep for half-built rows. The
// first step is then selected and shown explicitly.
void EscalationPoliciesDialog::ShowPolicy() {
    if (showing_) {
        return;
    }
    showing_ = true;
    const EscalationPolicy* policy = Policy();
    for (QWidget* field : policyFields_) {
        field->setEnabled(policy != nullptr);
    }
    name_->setText(policy != nullptr ? QString::fromStdString(policy->name) : QString());
    repeats_->setValue(policy != nullptr ? policy->repeats : 0);
    steps_->clear();
    if (policy != nullptr) {
        for (std::size_t at = 0; at < policy->steps.size(); ++at) {
            steps_->addItem(StepText(at));
        }
    }
    showing_ = false;
    steps_->setCurrentRow(steps_->count() > 0 ? 0 : -1);
    ShowStep();
}

// Fills the step fields from the current step, or clears and disables them. The setChecked calls
// emit toggled, which TakeStep ignores while showing_ is set.
void EscalationPoliciesDialog::ShowStep() {
    if (showing_) {
        return;
    }
    showing_ = true;
    const EscalationStep* step = Step();
    for (QWidget* field : stepFields_) {
        field->setEnabled(step != nullptr);
    }
    TickIds(*contacts_, step != nullptr ? step->contacts : std::vector<int>{});
    TickIds(*groups_, step != nullptr ? step->groups : std::vector<int>{});
    // A rotation deleted since shows as none.
    rotation_->setCurrentIndex(
        std::max(rotation_->findData(step != nullptr ? step->rotation : 0), 0));
    for (std::size_t at = 0; at < methods_.size(); ++at) {
        methods_[at]->setChecked(step != nullptr && step->methods.Has(kStepMethods[at]));
    }
    wait_->setValue(step != nullptr ? step->waitMinutes : 0);
    showing_ = false;
}

// Rebuilds the whole step from the widgets, not only the changed one. The methods are reset, then
// set box by box. Afterwards the step's row text is regenerated.
void EscalationPoliciesDialog::TakeStep() {
    EscalationStep* step = Step();
    if (showing_ || step == nullptr) {
        return;
    }
    step->contacts = TickedIds(*contacts_);
    step->groups = TickedIds(*groups_);
    step->rotation = rotation_->currentData().toInt();
    step->methods = {};
    for (std::size_t at = 0; at < methods_.size(); ++at) {
        step->methods.Set(kStepMethods[at], methods_[at]->isChecked());
    }
    step->waitMinutes = wait_->value();
    steps_->currentItem()->setText(StepText(static_cast<std::size_t>(steps_->currentRow())));
}

// Reads from the current policy, so at must be a step of the selected one. rotation > 0 leaves out
// both "(none)" at index 0 and a rotation not found (-1). Example: step 0 with nothing ticked, no
// rotation, no method and a 15-minute wait reads "1. Page nobody by no method, then wait 15
// minutes".
QString EscalationPoliciesDialog::StepText(std::size_t at) const {
    const EscalationStep& step = edited_[policies_->currentRow()].steps[at];
    QStringList whom = NamesOf(*contacts_, step.contacts) + NamesOf(*groups_, step.groups);
    if (const int rotation = rotation_->findData(step.rotation);
        step.rotation != 0 && rotation > 0) {
        whom << "whoever is on call in " + rotation_->itemText(rotation);
    }
    QStringList by;
    for (const AlarmMethodKind method : kStepMethods) {
        if (step.methods.Has(method)) {
            by << QString::fromUtf8(AlarmMethodType(method));
        }
    }
    return QString("%1. Page %2 by %3, then wait %4 minutes")
        .arg(at + 1)
        .arg(whom.isEmpty() ? "nobody" : whom.join(", "))
        .arg(by.isEmpty() ? "no method" : by.join(", "))
        .arg(step.waitMinutes);
}

// The new policy is appended to the copy only. Selecting it runs ShowPolicy, which fills the name,
// and selectAll lets typing replace it.
void EscalationPoliciesDialog::NewPolicy() {
    EscalationPolicy policy;
    policy.name = "New policy";
    edited_.push_back(policy);
    policies_->addItem(QString::fromStdString(policy.name));
    policies_->setCurrentRow(policies_->count() - 1);
    name_->setFocus();
    name_->selectAll();
}

// Only a stored policy (id not 0) joins deleted_; a new one simply vanishes. takeItem runs under
// showing_ so the row change does not show a policy mid-removal. Removing row 2 of three selects
// row 1, and removing the only one leaves no selection. The explicit ShowPolicy covers a row
// number that stayed the same.
void EscalationPoliciesDialog::DeletePolicy() {
    const int row = policies_->currentRow();
    if (row < 0) {
        return;
    }
    if (edited_[row].id != 0) {
        deleted_.insert(edited_[row].id);
    }
    edited_.erase(edited_.begin() + row);
    showing_ = true;
    delete policies_->takeItem(row);
    showing_ = false;
    policies_->setCurrentRow(std::min(row, policies_->count() - 1));
    ShowPolicy();
    policies_->setFocus();
}

// A new step pages by Email and waits 15 minutes, with nobody ticked. Selecting it runs ShowStep,
// and making the first contact current lets Space tick it at once.
void EscalationPoliciesDialog::AddStep() {
    EscalationPolicy* policy = Policy();
    if (policy == nullptr) {
        return;
    }
    EscalationStep step;
    step.methods = {AlarmMethodKind::kEmail};
    step.waitMinutes = 15;
    policy->steps.push_back(step);
    steps_->addItem(StepText(policy->steps.size() - 1));
    steps_->setCurrentRow(steps_->count() - 1);
    contacts_->setFocus();
    if (contacts_->count() > 0) {
        contacts_->setCurrentRow(0);
    }
}

// The row is read before the check, and the null check of Step() also guarantees policy is set.
// ShowPolicy rebuilds every row text because the step numbers shift. The same index stays
// selected, or the previous one when the last step went.
void EscalationPoliciesDialog::RemoveStep() {
    EscalationPolicy* policy = Policy();
    const int row = steps_->currentRow();
    if (Step() == nullptr) {
        return;
    }
    policy->steps.erase(policy->steps.begin() + row);
    ShowPolicy();
    steps_->setCurrentRow(std::min(row, steps_->count() - 1));
    steps_->setFocus();
}

// by is -1 or +1, and a move past either end is ignored. After the swap the numbering is rebuilt
// and the moved step stays selected at its new row.
void EscalationPoliciesDialog::MoveStep(int by) {
    EscalationPolicy* policy = Policy();
    const int row = steps_->currentRow();
    const int to = row + by;
    if (Step() == nullptr || to < 0 || to >= static_cast<int>(policy->steps.size())) {
        return;
    }
    std::swap(policy->steps[row], policy->steps[to]);
    ShowPolicy();
    steps_->setCurrentRow(to);
    steps_->setFocus();
}

// Checks policy by policy, and the first problem stops the check. The offending policy, and its
// step, are selected so the field Inform points to shows it. Emptiness is checked on the trimmed
// name, but uniqueness compares names exactly as typed. On success the last policy checked stays
// selected.
bool EscalationPoliciesDialog::Complete() {
    for (std::size_t at = 0; at < edited_.size(); ++at) {
        const EscalationPolicy& policy = edited_[at];
        policies_->setCurrentRow(static_cast<int>(at));
        if (QString::fromStdString(policy.name).trimmed().isEmpty()) {
            Inform("Policy Name is compulsory field.", *name_);
            return false;
        }
        for (std::size_t other = 0; other < at; ++other) {
            if (edited_[other].name == policy.name) {
                Inform("Policy Name must be unique.", *name_);
                return false;
            }
        }
        if (policy.steps.empty()) {
            Inform("Please add a step to the policy.", *steps_);
            return false;
        }
        for (std::size_t step = 0; step < policy.steps.size(); ++step) {
            steps_->setCurrentRow(static_cast<int>(step));
            if (policy.steps[step].contacts.empty() && policy.steps[step].groups.empty() &&
                policy.steps[step].rotation == 0) {
                Inform("Please select contact person, group or rotation for each step.",
                       *contacts_);
                return false;
            }
            if (!policy.steps[step].methods.Any()) {
                Inform("Please select a method for each step.", *methods_[0]);
                return false;
            }
        }
    }
    return true;
}

void EscalationPoliciesDialog::Save() {
    if (!Complete()) {
        return;
    }
    // What the operations still to come and whether one failed; the dialog ends when all came.
    struct Saving {
        int pending = 0;
        bool failed = false;
    };
    // The state is shared so every callback can reach it after Save returns.
    auto saving = std::make_shared<Saving>();
    const auto arrived = [this, saving] {
        // The dialog accepts only when the last answer arrives and none failed. After a failure it
        // stays open with the copy intact, so OK can try again.
        if (--saving->pending == 0 && !saving->failed) {
            Window().SetStatus("The escalation policies have been saved.");
            accept();
        }
    };
    // The loop runs over a copy because the callbacks erase from deleted_. An erased id is not
    // deleted again on a second OK.
    for (const int id : std::set<int>(deleted_)) {
        ++saving->pending;
        engine_.Escalations().Delete(
            id, Awaiting<Stored>([this, id, saving, arrived](ConfigurationOutcome<Stored> done) {
                if (!done.value) {
                    saving->failed = true;
                    ReportFailure("ERR90701", done.error);
                } else {
                    deleted_.erase(id);
                }
                arrived();
            }));
    }
    // A policy equal to its stored version is skipped. A policy with no stored match is always
    // saved.
    for (std::size_t at = 0; at < edited_.size(); ++at) {
        const auto before =
            std::find_if(stored_.begin(), stored_.end(),
                         [&](const EscalationPolicy& read) { return read.id == edited_[at].id; });
        if (before != stored_.end() && *before == edited_[at]) {
            continue;
        }
        ++saving->pending;
        engine_.Escalations().Save(
            edited_[at], Awaiting<int>([this, at, saving, arrived](ConfigurationOutcome<int> done) {
                if (!done.value) {
                    saving->failed = true;
                    ReportFailure("ERR90702", done.error);
                } else {
                    // A second OK after a failure updates it rather than storing it again.
                    edited_[at].id = *done.value;
                }
                arrived();
            }));
    }
    // With nothing to delete or save, the dialog accepts at once.
    if (saving->pending == 0) {
        accept();
    }
}

}  // namespace trevalon
