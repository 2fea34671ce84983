/*
 * Creates, updates and deletes contact groups. A group is a name plus the members moved from the
 * Available list to the Selected list. When id_ is 0, Save creates a new group. A group loaded
 * from ContactGroupPicker sets id_, switches Save to updating and enables Delete. Every engine
 * read and write is asynchronous through Awaiting callbacks, which refill the lists, set id_ or
 * report a failure with its code. Save first checks that the name is unique, and only then does
 * SaveUnique write the group.
 */
#include "manager/dialogs/contact_groups_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include <exception>

#include "engine/syslog_engine.h"
#include "manager/dialogs/contact_group_picker.h"
#include "manager/dialogs/dialog_widgets.h"
#include "manager/main_window/dialog_host.h"

namespace trevalon {
namespace {

// Makes a bold arrow button, 40 pixels wide, with no hint.
QPushButton* ArrowButton(const QString& text) {
    QPushButton* button = HintedButton(text, QString());
    QFont bold = button->font();
    bold.setBold(true);
    button->setFont(bold);
    button->setFixedWidth(40);
    return button;
}

// The hint is used both as the status tip and as the tool tip.
QListWidget* ContactList(const QString& hint) {
    auto* list = new QListWidget;
    list->setStatusTip(hint);
    list->setToolTip(hint);
    return list;
}

}  // namespace

ContactGroupsDialog::ContactGroupsDialog(DialogHost& window, SyslogEngine& engine)
    : ManagerDialog(window, "Contact Groups Options"), engine_(engine) {
    auto* layout = new QVBoxLayout(this);
    auto* nameRow = new QHBoxLayout;
    name_ = new QLineEdit;
    nameRow->addWidget(BuddyLabel("Group &Name <span style=\"color:red\">*</span>", name_));
    name_->setMaxLength(50);
    nameRow->addWidget(name_, 1);
    QPushButton* pick =
        HintedButton(".....", "Click to select any existing contact group to update. ");
    nameRow->addWidget(pick);
    layout->addLayout(nameRow);

    auto* lists = new QGridLayout;
    available_ = ContactList("Double click on any contact moving to selected contact.");
    selected_ = ContactList("Double click on any contact to remove in selected contact.");
    lists->addWidget(BuddyLabel("&Available contacts", available_), 0, 0);
    lists->addWidget(BuddyLabel("Selec&ted contacts", selected_), 0, 2);
    // Added in the order Tab visits them: the arrows between the lists.
    lists->addWidget(available_, 1, 0);
    auto* arrows = new QVBoxLayout;
    arrows->addStretch();
    QPushButton* allIn = ArrowButton(">>");
    QPushButton* oneIn = ArrowButton(">");
    QPushButton* allOut = ArrowButton("<<");
    QPushButton* oneOut = ArrowButton("<");
    for (QPushButton* arrow : {allIn, oneIn, allOut, oneOut}) {
        arrows->addWidget(arrow);
    }
    arrows->addStretch();
    lists->addLayout(arrows, 1, 1);
    lists->addWidget(selected_, 1, 2);
    layout->addLayout(lists, 1);

    auto* buttons = new QHBoxLayout;
    save_ = HintedButton("Sa&ve New", "Click to save the new record or update the changes.");
    delete_ = HintedButton("&Delete", "Click to delete the record.");
    QPushButton* clear =
        HintedButton("&Clear", "Click to clear the fields and ready to add a new record.");
    QPushButton* cancel = HintedButton("Cancel", "Click to close the window.");
    for (QPushButton* button : {save_, delete_, clear, cancel}) {
        buttons->addWidget(button);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addWidget(&StatusBar());
    resize(520, 400);

    connect(pick, &QPushButton::clicked, this, [this] { OpenPicker(); });
    connect(allIn, &QPushButton::clicked, this, [this] { Move(*available_, *selected_, true); });
    connect(oneIn, &QPushButton::clicked, this, [this] { Move(*available_, *selected_, false); });
    connect(allOut, &QPushButton::clicked, this, [this] { Move(*selected_, *available_, true); });
    connect(oneOut, &QPushButton::clicked, this, [this] { Move(*selected_, *available_, false); });
    // A double click moves only the item under the cursor, just like the single-arrow buttons.
    connect(available_, &QListWidget::itemDoubleClicked, this,
            [this] { Move(*available_, *selected_, false); });
    connect(selected_, &QListWidget::itemDoubleClicked, this,
            [this] { Move(*selected_, *available_, false); });
    connect(save_, &QPushButton::clicked, this, [this] { Save(); });
    SaveByKeys(*save_);
    connect(delete_, &QPushButton::clicked, this, [this] { Delete(); });
    connect(clear, &QPushButton::clicked, this, [this] {
        Clear();
        NewMode();
        Say("The fields have been cleared.");
    });
    // The status is set on the main window because this dialog is about to close.
    connect(cancel, &QPushButton::clicked, this, [this] {
        Window().SetStatus("Updating option settings cancel.");
        close();
    });
}

// Finds the first child button whose text matches once its '&' mnemonics are removed; for example,
// "Sa&ve New" matches "Save New". It throws std::out_of_range when no button matches, so
// FollowLists depends on the arrow texts staying ">>", ">", "<<" and "<".
QPushButton& ContactGroupsDialog::Button(const QString& text) {
    for (QPushButton* button : findChildren<QPushButton*>()) {
        if (QString(button->text()).remove('&') == text) {
            return *button;
        }
    }
    throw std::out_of_range("no button " + text.toStdString());
}

// Every show starts from an empty form in new-group mode.
void ContactGroupsDialog::showEvent(QShowEvent* event) {
    ManagerDialog::showEvent(event);
    Clear();
    NewMode();
}

// The picker is only hidden, not destroyed, so OpenPicker can show it again.
void ContactGroupsDialog::Ended() {
    if (picker_ != nullptr) {
        picker_->hide();
    }
}

// Empties the form at once and asks the engine for person names. Until the answer arrives, both
// lists are empty and FollowLists keeps every arrow disabled. On failure the error is reported as
// ERR90302 and the Available list stays empty.
void ContactGroupsDialog::Clear() {
    id_ = 0;
    name_->clear();
    name_->setFocus();
    selected_->clear();
    available_->clear();
    FollowLists();
    engine_.Contacts().PersonNames(Awaiting<std::vector<std::string>>(
        [this](ConfigurationOutcome<std::vector<std::string>> persons) {
            if (!persons.value) {
                ReportFailure("ERR90302", persons.error);
            } else {
                for (const std::string& person : *persons.value) {
                    available_->addItem(QString::fromStdString(person));
                }
            }
            FollowLists();
            name_->setFocus();
        }));
}

void ContactGroupsDialog::NewMode() {
    id_ = 0;
    save_->setText("Sa&ve New");
    delete_->setEnabled(false);
}

// Moving all takes row 0 until the source is empty, which keeps the items in order. Moving one
// takes only the current item, and does nothing when there is none. Moved items are added at the
// end of the target list.
void ContactGroupsDialog::Move(QListWidget& from, QListWidget& to, bool all) {
    if (all) {
        while (from.count() > 0) {
            to.addItem(from.takeItem(0));
        }
    } else if (from.currentItem() != nullptr) {
        to.addItem(from.takeItem(from.currentRow()));
    }
    FollowLists();
}

// Each arrow is enabled only while its source list has items.
void ContactGroupsDialog::FollowLists() {
    Button(">>").setEnabled(available_->count() > 0);
    Button(">").setEnabled(available_->count() > 0);
    Button("<<").setEnabled(selected_->count() > 0);
    Button("<").setEnabled(selected_->count() > 0);
}

// The picker is created once, with this dialog as its Qt parent, and is reused afterwards. Each
// time, it is placed 330,50 from this dialog's position.
void ContactGroupsDialog::OpenPicker() {
    if (picker_ == nullptr) {
        picker_ = new ContactGroupPicker(
            *this, engine_,
            [this](std::int64_t id, const QString& name, std::function<void()> close) {
                Load(id, name, std::move(close));
            },
            [this](const char* code, const std::exception& error) { ReportFailure(code, error); });
    }
    picker_->move(pos() + QPoint(330, 50));
    picker_->show();
}

// On failure the form stays unchanged and `loaded` never runs, so the picker stays open. On
// success the members fill Selected, and every person who is not a member fills Available. For
// example, persons A, B, C with member B give Selected B and Available A, C.
void ContactGroupsDialog::Load(std::int64_t id, const QString& name, std::function<void()> loaded) {
    engine_.Contacts().Group(
        id, Awaiting<ContactConfiguration::GroupReading>(
                [this, id, name, loaded = std::move(loaded)](
                    ConfigurationOutcome<ContactConfiguration::GroupReading> group) {
                    if (!group.value) {
                        ReportFailure("ERR90303", group.error);
                        return;
                    }
                    id_ = id;
                    name_->setText(name);
                    selected_->clear();
                    available_->clear();
                    QStringList chosen;
                    for (const std::string& member : group.value->members) {
                        chosen << QString::fromStdString(member);
                    }
                    selected_->addItems(chosen);
                    for (const std::string& stored : group.value->persons) {
                        const QString person = QString::fromStdString(stored);
                        if (!chosen.contains(person)) {
                            available_->addItem(person);
                        }
                    }
                    FollowLists();
                    save_->setText("Sa&ve Update");
                    delete_->setEnabled(true);
                    activateWindow();
                    name_->setFocus();
                    Say("You can update or delete this contract group.");
                    // Run last, once the form shows the loaded group; this closes the picker.
                    loaded();
                }));
}

// The name is used as typed, without trimming. The uniqueness check is told id_ along with the
// name.
void ContactGroupsDialog::Save() {
    const std::string name = name_->text().toStdString();
    if (name.empty()) {
        Inform("Group Name is compulsory field.", *name_);
        return;
    }
    if (selected_->count() == 0) {
        Inform("Please select contact person.", *available_);
        return;
    }
    engine_.Contacts().GroupNameTaken(
        name, id_, Awaiting<bool>([this, name](ConfigurationOutcome<bool> taken) {
            if (!taken.value) {
                ReportFailure("ERR90300", taken.error);
            } else if (*taken.value) {
                Inform("Group Name must be unique.", *name_);
            } else {
                SaveUnique(name);
            }
        }));
}

// `updating` is read from id_ before the asynchronous save starts. Members are saved in the order
// the Selected list shows them. After an update the form stays as it is. After a new save, Clear
// and NewMode reset id_ to 0, although it was just set to the new id.
void ContactGroupsDialog::SaveUnique(const std::string& name) {
    const bool updating = id_ != 0;
    std::vector<std::string> members;
    for (int at = 0; at < selected_->count(); ++at) {
        members.push_back(selected_->item(at)->text().toStdString());
    }
    engine_.Contacts().SaveGroup(
        id_, name, std::move(members),
        Awaiting<std::int64_t>([this, updating](ConfigurationOutcome<std::int64_t> saved) {
            if (!saved.value) {
                ReportFailure("ERR90300", saved.error);
                return;
            }
            id_ = *saved.value;
            if (updating) {
                Say("The contact group has been updated.");
            } else {
                Clear();
                NewMode();
                Say("New contact group has been saved.");
            }
        }));
}

// Deletes the group with id_. The Delete button is enabled only after Load and is disabled again
// by NewMode. Success returns the form to an empty new group.
void ContactGroupsDialog::Delete() {
    engine_.Contacts().DeleteGroup(id_,
                                   Awaiting<Stored>([this](ConfigurationOutcome<Stored> deleted) {
                                       if (!deleted.value) {
                                           ReportFailure("ERR90301", deleted.error);
                                           return;
                                       }
                                       Clear();
                                       NewMode();
                                       Say("The contact group has been deleted.");
                                   }));
}

}  // namespace trevalon
