/*
 * Edits the alarms about the program's own health: a row per SelfAlarmKind with a tick box and a
 * limit, a check list of alarm methods, and a tick list of persons and groups to page. Each time
 * the dialog is shown it reads the stored settings together with the persons and groups through
 * the engine and fills the form from them. OK runs Save, which gathers the form into SelfAlarms
 * with Typed, requires a method when any condition is on, and stores the result, accepting the
 * dialog only after the store reports success.
 */
#include "manager/dialogs/self_alarms_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "engine/syslog_engine.h"
#include "manager/dialogs/check_list.h"
#include "manager/dialogs/stored_rule.h"
#include "manager/main_window/dialog_host.h"

namespace trevalon {
namespace {

// One form row's caption, hint and the upper end of its spin box; the lower end is always 1.
struct ConditionRow {
    const char* caption;
    int maximum;
    const char* hint;
};

// By SelfAlarmKind; the unit of each limit in its caption.
constexpr std::array<ConditionRow, kSelfAlarmKindCount> kConditionRows = {{
    {"&Database unreachable for more than (seconds)", 86400,
     "Rows cannot reach the database for longer than this."},
    {"S&pool above (% of its limit)", 100, "The spool of held rows fills beyond this share."},
    {"Log dis&k free below (%)", 99,
     "The disk of the log folder, where the daily files and the spool are, has less free."},
    {"Ke&rnel drops and pool refusals in the last minute (at least)", 1000000,
     "Datagrams the kernel dropped and \"Execution queue is too long.\" within a minute."},
    {"An alarm &method failing in a row (times)", 1000,
     "Deliveries of one method fail one after another this often."},
    {"A TLS certificate &expiring within (days)", 3650,
     "The TLS listener's certificate, or the status endpoint's own, expires this soon."},
    {"Cut off from the cluster's &quorum for more than (seconds)", 86400,
     "This node's database server is on the smaller side of a split, so it neither leads nor "
     "pages."},
}};

// Kept in column 1's UserRole of each contact row, so Typed can tell whether the row's id belongs
// to the contacts or the groups.
constexpr int kPersonKind = 0;
constexpr int kGroupKind = 1;

// Adds one unticked, tickable row showing the name and kind, with the id in column 0's and the
// kind code in column 1's UserRole.
void AddPicks(QTreeWidget& contacts, const QString& name, const char* kind, int id, int kindCode) {
    auto* item = new QTreeWidgetItem(&contacts, {name, kind});
    item->setData(0, Qt::UserRole, id);
    item->setData(1, Qt::UserRole, kindCode);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
}

}  // namespace

SelfAlarmsDialog::SelfAlarmsDialog(DialogHost& window, SyslogEngine& engine)
    : ManagerDialog(window, "Trevalon itself", OnHide::kKeepControlsDisabled), engine_(engine) {
    // Filtering Options waits for it.
    setWindowModality(Qt::ApplicationModal);
    // Closing the dialog destroys it together with its child widgets.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* conditions = new QGridLayout;
    // Each kind's grid row is its index, so kConditionRows has to follow SelfAlarmKind's order;
    // the first kind lands in row 0.
    for (const SelfAlarmKind kind : kSelfAlarmKinds) {
        const ConditionRow& row = kConditionRows[Index(kind)];
        auto* enabled = new QCheckBox(row.caption);
        auto* limit = new QSpinBox;
        // The range starts at 1, so a limit of 0 cannot be entered, and a stored value outside 1
        // to the maximum is clamped by setValue.
        limit->setRange(1, row.maximum);
        for (QWidget* field : {static_cast<QWidget*>(enabled), static_cast<QWidget*>(limit)}) {
            field->setStatusTip(row.hint);
            field->setToolTip(row.hint);
        }
        const int at = static_cast<int>(Index(kind));
        conditions->addWidget(enabled, at, 0);
        conditions->addWidget(limit, at, 1);
        enabled_[Index(kind)] = enabled;
        limits_[Index(kind)] = limit;
    }

    methods_ = new QListWidget;
    FillCheckList(*methods_, MethodNames());
    // A trap needs the settings of a rule's SNMP page, which Trevalon itself has not.
    QListWidgetItem* snmp = methods_->item(static_cast<int>(AlarmMethodKind::kSnmp) + 1);
    snmp->setFlags(Qt::NoItemFlags);
    snmp->setToolTip("An SNMP trap needs a rule's trap settings; Trevalon itself sends none.");
    methods_->setStatusTip("The methods the alarms of Trevalon itself go by; Space ticks one.");
    auto* methodsLabel = new QLabel("Alarm Meth&od(s)");
    methodsLabel->setBuddy(methods_);
    contacts_ = new QTreeWidget;
    contacts_->setHeaderLabels({"Name", "Type"});
    contacts_->setRootIsDecorated(false);
    contacts_->setStatusTip("The contact persons and groups they page; Space ticks one.");
    auto* contactsLabel = new QLabel("&Contact Persons");
    contactsLabel->setBuddy(contacts_);
    auto* paging = new QGridLayout;
    paging->addWidget(methodsLabel, 0, 0);
    paging->addWidget(contactsLabel, 0, 1);
    paging->addWidget(methods_, 1, 0);
    paging->addWidget(contacts_, 1, 1);

    QDialogButtonBox& buttons = OkCancelHelp("filteringrules.htm", [this] { Save(); });
    buttons.button(QDialogButtonBox::Help)->setText("&Help");
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(conditions);
    layout->addLayout(paging, 1);
    layout->addWidget(&buttons);
    layout->addWidget(&StatusBar());
    resize(640, 520);
}

void SelfAlarmsDialog::showEvent(QShowEvent* event) {
    ManagerDialog::showEvent(event);
    engine_.SelfAlarmSettings().Read(Awaiting<SelfAlarmConfiguration::Reading>(
        [this](ConfigurationOutcome<SelfAlarmConfiguration::Reading> read) {
            Show(std::move(read));
        }));
}

void SelfAlarmsDialog::Show(ConfigurationOutcome<SelfAlarmConfiguration::Reading> read) {
    // On a failed read the form keeps what it held and focus is not moved.
    if (!read.value) {
        ReportFailure("ERR91500", read.error);
        return;
    }
    const SelfAlarms& alarms = read.value->alarms;
    for (const SelfAlarmKind kind : kSelfAlarmKinds) {
        enabled_[Index(kind)]->setChecked(alarms.Condition(kind).enabled);
        limits_[Index(kind)]->setValue(alarms.Condition(kind).limit);
    }
    TickFlags(*methods_, alarms.methods.Bits());
    // Cleared first, so showing the dialog again does not list the persons and groups twice.
    contacts_->clear();
    // Ids are compared as int, the same cast used when they are stored in the rows.
    const auto named = [](const std::vector<int>& ids, std::int64_t id) {
        return std::find(ids.begin(), ids.end(), static_cast<int>(id)) != ids.end();
    };
    for (const StoredPerson& person : read.value->persons) {
        AddPicks(*contacts_, QString::fromStdString(person.record.name), "Person",
                 static_cast<int>(person.id), kPersonKind);
        if (named(alarms.contacts, person.id)) {
            // The row just added is the last top-level item, so it is ticked right away when its
            // id is among the stored contacts.
            contacts_->topLevelItem(contacts_->topLevelItemCount() - 1)
                ->setCheckState(0, Qt::Checked);
        }
    }
    for (const StoredGroup& group : read.value->groups) {
        AddPicks(*contacts_, QString::fromStdString(group.name), "Group",
                 static_cast<int>(group.id), kGroupKind);
        if (named(alarms.groups, group.id)) {
            contacts_->topLevelItem(contacts_->topLevelItemCount() - 1)
                ->setCheckState(0, Qt::Checked);
        }
    }
    // Once the form is filled, focus starts on the first condition's tick box.
    enabled_[0]->setFocus();
}

SelfAlarms SelfAlarmsDialog::Typed() const {
    SelfAlarms alarms;
    for (const SelfAlarmKind kind : kSelfAlarmKinds) {
        // Limits are taken as shown even for conditions left off, so such a condition still keeps
        // its limit.
        alarms.Condition(kind) = {enabled_[Index(kind)]->isChecked(),
                                  limits_[Index(kind)]->value()};
    }
    alarms.methods = AlarmMethodSet::FromBits(TickedFlags<kAlarmMethodCount>(*methods_));
    for (int row = 0; row < contacts_->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = contacts_->topLevelItem(row);
        if (item->checkState(0) == Qt::Checked) {
            const int id = item->data(0, Qt::UserRole).toInt();
            (item->data(1, Qt::UserRole).toInt() == kGroupKind ? alarms.groups : alarms.contacts)
                .push_back(id);
        }
    }
    return alarms;
}

void SelfAlarmsDialog::Save() {
    const SelfAlarms alarms = Typed();
    // A method is required only when some condition is on; with every condition off, no method is
    // needed.
    if (alarms.AnyEnabled() && !alarms.methods.Any()) {
        Inform("Please select an alarm method.", *methods_);
        return;
    }
    engine_.SelfAlarmSettings().Save(alarms,
                                     Awaiting<Stored>([this](ConfigurationOutcome<Stored> saved) {
                                         // On a failed save the dialog stays open with the form as
                                         // typed.
                                         if (!saved.value) {
                                             ReportFailure("ERR91501", saved.error);
                                             return;
                                         }
                                         Say("Trevalon itself saved.");
                                         accept();
                                     }));
}

}  // namespace trevalon
