/*
 * Edits contact persons in a form above a list of every stored person. Showing the dialog clears
 * the form and asks the engine for the persons. The callback rebuilds the list model and a map of
 * each person's off-duty hours, which the list has no column for. Double-clicking a row copies it
 * into the form and sets id_, which makes Save update that person and enables Delete; ClearFields
 * sets id_ back to 0. Save checks the required fields, has the engine check the name, then stores
 * the record through SaveUnique, and each answer arrives in an Awaiting callback that re-reads the
 * list once something has changed.
 */
#include "manager/dialogs/contacts_dialog.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <exception>

#include "engine/syslog_engine.h"
#include "manager/dialogs/dialog_widgets.h"
#include "manager/main_window/dialog_host.h"

namespace trevalon {
namespace {

// Each field's label with its mnemonic, and the longest text the field takes. The order must match
// two things: the order Typed passes the texts into PersonRecord, and the list's columns 1 to 5,
// which Edit copies into fields_[0] to fields_[4].
struct FieldSpec {
    const char* label;
    int maxLength;
};
constexpr std::array<FieldSpec, 5> kFields = {{{"&Person Name", 100},
                                               {"De&tails", 150},
                                               {"&Email Address", 100},
                                               {"&SMS Number", 100},
                                               {"Pa&ger ID", 100}}};

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

ContactsDialog::ContactsDialog(DialogHost& window, SyslogEngine& engine)
    : ManagerDialog(window, "Contacts Options"),
      engine_(engine),
      persons_({"ID", "Person Name", "Details", "Email", "SMS", "PagerID"}) {
    // The palette's own alternate colour, apart from the selection's.
    persons_.SetOddRowTint(false);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // Only the first label, Person Name, gets the red star; it is the one field Save always
    // requires.
    for (std::size_t at = 0; at < kFields.size(); ++at) {
        fields_[at] = new QLineEdit;
        fields_[at]->setMaxLength(kFields[at].maxLength);
        const QString label =
            at == 0 ? QString("%1 <span style=\"color:red\">*</span>").arg(kFields[at].label)
                    : QString(kFields[at].label);
        form->addRow(BuddyLabel(label, fields_[at]), fields_[at]);
    }
    offDuty_ = new OffDutyHoursFields(*form);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    save_ = new QPushButton("Sa&ve New");
    delete_ = new QPushButton("&Delete");
    auto* clear = new QPushButton("&Clear");
    auto* cancel = new QPushButton("Cancel");
    // With auto-default off, Enter in a field presses none of these buttons; saving by key is left
    // to SaveByKeys at the end.
    for (QPushButton* button : {save_, delete_, clear, cancel}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    layout->addLayout(buttons);

    auto* group = new QGroupBox("Contact lists");
    auto* groupLayout = new QVBoxLayout(group);
    list_ = new QTreeView;
    list_->setModel(&persons_);
    list_->setRootIsDecorated(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setAlternatingRowColors(true);
    list_->setStatusTip("Select and double click to update this contact...");
    list_->setToolTip(list_->statusTip());
    // Column 0 holds the person's identifier, hidden from view but read back by Edit to set id_.
    list_->setColumnHidden(0, true);
    list_->setColumnWidth(1, 100);
    list_->setColumnWidth(2, 200);
    for (int column : {3, 4, 5}) {
        list_->setColumnWidth(column, 80);
    }
    // Details takes any spare width; with the last section not stretching, PagerID keeps its 80
    // pixels.
    list_->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    list_->header()->setStretchLastSection(false);
    groupLayout->addWidget(list_);
    layout->addWidget(group, 1);
    layout->addWidget(&StatusBar());
    resize(620, 520);

    connect(save_, &QPushButton::clicked, this, [this] { Save(); });
    connect(delete_, &QPushButton::clicked, this, [this] { Delete(); });
    connect(clear, &QPushButton::clicked, this, [this] {
        ClearFields();
        Say("The fields have been cleared.");
    });
    // Cancel only closes, so anything typed but not saved is dropped.
    connect(cancel, &QPushButton::clicked, this, [this] {
        Window().SetStatus("Updating option settings cancel.");
        close();
    });
    connect(list_, &QTreeView::doubleClicked, this, [this] { Edit(); });
    SaveByKeys(*save_);
}

// On each opening the form starts empty in new mode and the list is read afresh, so it shows what
// was stored since the last opening.
void ContactsDialog::showEvent(QShowEvent* event) {
    ManagerDialog::showEvent(event);
    ClearFields();
    Refill();
}

// Returns to new mode: id_ 0 makes the next Save insert, the button reads Save New, and Delete
// stays disabled until Edit loads a person.
void ContactsDialog::ClearFields() {
    id_ = 0;
    for (QLineEdit* field : fields_) {
        field->clear();
    }
    offDuty_->Show({});
    fields_[0]->setFocus();
    save_->setText("Sa&ve New");
    delete_->setEnabled(false);
}

// The model and the map are emptied before the failure check, so a failed read leaves an empty
// list and reports ERR90202.
void ContactsDialog::Refill() {
    engine_.Contacts().PersonsByNameDescending(Awaiting<std::vector<StoredPerson>>(
        [this](ConfigurationOutcome<std::vector<StoredPerson>> persons) {
            persons_.Clear();
            offDutyById_.clear();
            if (!persons.value) {
                ReportFailure("ERR90202", persons.error);
                return;
            }
            std::vector<QStringList> added;
            for (const StoredPerson& person : *persons.value) {
                const PersonRecord& record = person.record;
                // The row holds only text, so the hours are kept here under the person's id for
                // Edit to look up.
                offDutyById_[person.id] = record.offDuty;
                added.push_back({QString::number(person.id), Text(record.name),
                                 Text(record.details), Text(record.email), Text(record.sms),
                                 Text(record.pagerId)});
            }
            persons_.AddOnTop(std::move(added));
        }));
}

// Loads the first selected row into the form; with nothing selected the form is left as it was.
void ContactsDialog::Edit() {
    const QModelIndexList selected = list_->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        return;
    }
    const QStringList& row = persons_.Row(selected.first().row());
    id_ = row.value(0).toLongLong();
    for (std::size_t at = 0; at < fields_.size(); ++at) {
        fields_[at]->setText(row.value(static_cast<int>(at) + 1));
    }
    // A person missing from the map shows empty off-duty hours.
    const auto offDuty = offDutyById_.find(id_);
    offDuty_->Show(offDuty != offDutyById_.end() ? offDuty->second : OffDutyHours{});
    save_->setText("Sa&ve Update");
    delete_->setEnabled(true);
    Say("You can update or delete this contract person.");
}

// The texts are taken as typed, without trimming.
PersonRecord ContactsDialog::Typed() const {
    return {fields_[0]->text().toStdString(), fields_[1]->text().toStdString(),
            fields_[2]->text().toStdString(), fields_[3]->text().toStdString(),
            fields_[4]->text().toStdString(), offDuty_->Hours()};
}

// Two local checks run first: a name, and at least one of Email, SMS and PagerID. Inform names the
// problem and points to the field. Only then does the engine receive the name and id_ to check
// uniqueness.
void ContactsDialog::Save() {
    const PersonRecord person = Typed();
    if (person.name.empty()) {
        Inform("Person Name is compulsory field.", *fields_[0]);
        return;
    }
    if (person.email.empty() && person.sms.empty() && person.pagerId.empty()) {
        Inform("Please provide either Email, SMS or PagerID.", *fields_[2]);
        return;
    }
    engine_.Contacts().PersonNameTaken(
        person.name, id_, Awaiting<bool>([this, person](ConfigurationOutcome<bool> taken) {
            // An empty value means the query failed; true means the name is already used.
            if (!taken.value) {
                ReportFailure("ERR90200", taken.error);
            } else if (*taken.value) {
                Inform("Person Name must be unique.", *fields_[0]);
            } else {
                SaveUnique(person);
            }
        }));
}

void ContactsDialog::SaveUnique(const PersonRecord& person) {
    // updating is fixed from id_ now and captured. A new person clears the form for the next
    // entry, while an update keeps the person shown for further changes.
    const bool updating = id_ != 0;
    // The engine sends to the new addresses from the next alarm on.
    engine_.Contacts().SavePerson(
        id_, person, Awaiting<Stored>([this, updating](ConfigurationOutcome<Stored> saved) {
            if (!saved.value) {
                ReportFailure("ERR90200", saved.error);
                return;
            }
            if (updating) {
                Say("The contact person has been updated.");
            } else {
                ClearFields();
                Say("New contact person has been saved.");
            }
            Refill();
        }));
}

// id_ is the person Edit loaded, since only Edit enables Delete. On success the list is re-read
// and the form returns to new mode. On failure the person stays in the form and ERR90201 is
// reported.
void ContactsDialog::Delete() {
    engine_.Contacts().DeletePerson(id_,
                                    Awaiting<Stored>([this](ConfigurationOutcome<Stored> deleted) {
                                        if (!deleted.value) {
                                            ReportFailure("ERR90201", deleted.error);
                                            return;
                                        }
                                        Refill();
                                        ClearFields();
                                        Say("The contact person has been deleted.");
                                    }));
}

}  // namespace trevalon
