/*
 * Edits filtering rules. The form is read into a Rule, and the stored rules are listed, saved,
 * moved and deleted through the engine's rule configuration. Each engine call takes an Awaiting
 * callback that reports an error code on failure and otherwise refills the form or the list.
 * showEvent clears the form and starts fresh reads of contacts, policies and rules. A save runs in
 * stages: Valid checks the fields, CheckAside compiles the patterns and pings a single host on a
 * worker thread, SaveChecked asks whether the rule key is taken, and SaveUnique stores the rule.
 * id_ is 0 for a new rule and holds the stored identifier once a rule is loaded; it decides
 * between Save New and Save Update and whether Remove is enabled.
 */
#include "manager/dialogs/filtering_dialog.h"

#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/syslog_engine.h"
#include "foundation/syslog_vocabulary.h"
#include "manager/dialogs/check_list.h"
#include "manager/dialogs/filtering_rule_checks.h"
#include "manager/dialogs/rule_trial_dialog.h"
#include "manager/dialogs/rule_watch_checks.h"
#include "manager/dialogs/self_alarms_dialog.h"
#include "manager/dialogs/stored_rule.h"
#include "manager/live_lists/live_message_model.h"
#include "manager/main_window/dialog_host.h"
#include "ui_filtering_dialog.h"

namespace trevalon {
namespace {

// The same text goes to the error box, the status bar and the label beside the source whenever a
// ping cannot be sent or gets no answer.
constexpr const char* kNotValid = "The IP / Domain is not valid.";
// Rows of the method list whose methods alarm contact persons: "All", "Email", "SMS",
// "SMS by HTTP" and "SNPP".
constexpr std::array<int, 5> kRowsNeedingContacts = {0, 1, 2, 3, 6};
// These are the texts in the second column of a contacts row, telling persons from groups.
// TickedContacts and ShowRule compare against these exact strings.
constexpr const char* kPerson = "Person";
constexpr const char* kGroup = "Group";
// Columns of the rule list that RuleListRow puts after the older ones.
constexpr int kPlaceColumn = 9;
constexpr int kPatternColumn = 10;
constexpr int kActionColumn = 11;

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

// Builds the form, sets the field lengths, fills the tick lists and wires every button and field
// to its handler. No data is read here; that waits for showEvent. The column titles given to
// rules_ run from ID at index 0 to Action at index 11, which matches kPlaceColumn, kPatternColumn
// and kActionColumn.
FilteringDialog::FilteringDialog(DialogHost& window, SyslogEngine& engine, Pinger pinger)
    : ManagerDialog(window, "Filtering Options"),
      engine_(engine),
      pinger_(std::move(pinger)),
      form_(std::make_unique<Ui::FilteringDialog>()),
      rules_({"ID", "IP / Domain", "Facility", "Severity", "Alarm Method(s)", "Contact Persons",
              "Repeat Limit (s)", "Name", "Silence / Threshold", "#", "Message Pattern",
              "Action"}) {
    Ui::FilteringDialog& f = *form_;
    f.setupUi(this);
    layout()->addWidget(&StatusBar());
    f.source->setMaxLength(500);
    f.trapOid->setMaxLength(150);
    f.userName->setMaxLength(50);
    f.repeatSeconds->setMaxLength(kRepeatSecondsDigits);
    f.pingResult->hide();
    // The source keeps its width when the ping's outcome shows beside it.
    f.sourceRow->setStretchFactor(f.source, 1);
    // Enter saves, as the dialog's first purpose; Test is asked for by its button or Alt+T.
    f.save->setDefault(true);
    f.testRule->setAutoDefault(false);
    f.ruleName->setMaxLength(kRuleNameLength);
    f.messagePattern->setMaxLength(kRulePatternLength);
    f.unlessPattern->setMaxLength(kRulePatternLength);
    f.recoveryPattern->setMaxLength(kRulePatternLength);
    for (QLineEdit* watch :
         {f.silenceMinutes, f.thresholdCount, f.thresholdSeconds, f.autoResolveMinutes}) {
        // Nine characters allow at most 999,999,999, which fits in a 32-bit int.
        watch->setMaxLength(9);
    }

    // The policy sits beside the auto-resolve time but is reached after the recovery pattern.
    setTabOrder(f.recoveryPattern, f.escalationPolicy);

    // Typed and FollowMethods later read these lists back by row number, so the order of the names
    // fixes what each row means.
    FillCheckList(*f.facilities, FacilityNames());
    FillCheckList(*f.severities, SeverityNames());
    FillCheckList(*f.methods, MethodNames());

    // "Trevalon itself" is a rule family of its own, in a dialog of its own.
    auto* itself = new QPushButton("Trevalon itsel&f…");
    // Turning off auto-default keeps Enter bound to Save. insertWidget reparents the button to the
    // dialog, placing it just before Cancel.
    itself->setAutoDefault(false);
    itself->setStatusTip(
        "Alarms about Trevalon's own health: database, spool, disk, drops, "
        "methods and certificates.");
    f.buttonRow->insertWidget(f.buttonRow->indexOf(f.cancel), itself);
    connect(itself, &QPushButton::clicked, this,
            [this] { (new SelfAlarmsDialog(Window(), engine_))->show(); });

    f.rules->setModel(&rules_);
    f.rules->setSelectionBehavior(QAbstractItemView::SelectRows);
    f.rules->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Column 0 holds the stored ID. It is hidden but is still read by Load and Move to find the
    // stored rule.
    f.rules->setColumnHidden(0, true);
    // What decides a match first: the place in the walk, the sender, the pattern and the action.
    const int firstShown[] = {0, kPlaceColumn, 1, kPatternColumn, kActionColumn};
    for (int at = 0; at < std::ssize(firstShown); ++at) {
        // moveSection changes only the view, so the model's column indices stay as they are. After
        // the loop the visual order begins ID, "#", IP / Domain, Message Pattern, Action, and the
        // other columns follow in their old order.
        f.rules->header()->moveSection(f.rules->header()->visualIndex(firstShown[at]), at);
    }
    f.rules->header()->resizeSection(kPlaceColumn, 32);
    f.rules->header()->resizeSection(kPatternColumn, 150);
    f.rules->header()->resizeSection(kActionColumn, 60);
    // The palette's own alternate colour, apart from the selection's.
    rules_.SetOddRowTint(false);
    f.rules->setAlternatingRowColors(true);
    f.rules->header()->setSectionsClickable(true);
    f.rules->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* ruleMenu = new QMenu(this);
    connect(ruleMenu->addAction("Delete"), &QAction::triggered, this, [this] {
        // Delete from the context menu first asks whether any rule is stored at all. Only then
        // does it load the selected rule, so that id_ names that rule, and delete it.
        engine_.Rules().Empty(Awaiting<bool>([this](ConfigurationOutcome<bool> empty) {
            if (!empty.value) {
                ReportFailure("ERR90026", empty.error);
                return;
            }
            if (*empty.value) {
                StatusBar().showMessage("It has no record.");
                return;
            }
            // Without a rule chosen, or when it cannot be read, there is nothing to delete.
            Load([this] {
                if (id_ != 0) {
                    Delete();
                }
            });
        }));
    });
    connect(f.rules, &QWidget::customContextMenuRequested, this, [this, ruleMenu](QPoint at) {
        ruleMenu->popup(form_->rules->viewport()->mapToGlobal(at));
    });
    connect(f.rules->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        // Each column keeps its own direction flag, indexed by column number. The flag flips after
        // each sort, so repeated clicks on the same column alternate the order.
        bool& ascending = ascending_[static_cast<std::size_t>(column)];
        rules_.sort(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        ascending = !ascending;
    });
    // A double click loads the selected rule into the form, with nothing to run afterwards.
    connect(f.rules, &QTreeView::doubleClicked, this, [this] { Load({}); });
    connect(f.moveUp, &QPushButton::clicked, this, [this] { Move(-1); });
    connect(f.moveDown, &QPushButton::clicked, this, [this] { Move(1); });

    connect(f.methods, &QListWidget::itemChanged, this, [this] { FollowMethods(); });
    connect(f.openIncidents, &QCheckBox::toggled, this, [this] { FollowIncidents(*form_); });
    connect(f.snmpVersion, &QComboBox::currentIndexChanged, this, [this] { FollowVersion(); });
    connect(f.source, &QLineEdit::textChanged, this, [this] {
        // A ping's outcome is about the text it tried.
        form_->pingResult->hide();
        // The Ping button comes back only if the new text names a single host.
        FollowPing();
    });
    connect(f.pingButton, &QPushButton::clicked, this, [this] {
        // A failed ping puts the focus back in the source field; a passed one leaves the focus
        // where it was.
        TestSource([this](bool passed) {
            if (!passed) {
                form_->source->setFocus();
            }
        });
    });
    connect(f.testRule, &QPushButton::clicked, this, [this] { TryTypedRule(); });
    connect(f.help, &QPushButton::clicked, this,
            [this] { Window().ShowHelp("filteringrules.htm"); });
    connect(f.save, &QPushButton::clicked, this, [this] { Save(); });
    connect(f.remove, &QPushButton::clicked, this, [this] { Delete(); });
    // Clearing also returns to new-rule mode, so the next save adds a rule instead of updating
    // one.
    connect(f.clear, &QPushButton::clicked, this, [this] {
        ClearFields();
        NewMode();
        Say("The fields have been cleared.");
    });
    connect(f.cancel, &QPushButton::clicked, this, [this] {
        Window().SetStatus("Updating option settings cancel.");
        close();
    });
    TrackEdits({f.sourceGroup, f.pages}, [] {});
    SaveByKeys(*f.save);
}

// The ping thread ends before the dialog's parts go.
FilteringDialog::~FilteringDialog() = default;

// Every show starts from an empty form in new-rule mode and rereads the contacts, policies and
// rules, so changes made elsewhere while the dialog was hidden appear. These reads finish later,
// in their callbacks.
void FilteringDialog::showEvent(QShowEvent* event) {
    ManagerDialog::showEvent(event);
    ClearFields();
    NewMode();
    RefillContacts();
    RefillPolicies();
    RefillRules();
    form_->pingResult->hide();
    // With "None" in the policy list, which the policies read follow.
    MarkUnedited();
}

void FilteringDialog::Ended() {
    // Raising the round makes a check still in flight drop its outcome when it returns, because
    // CheckAside compares it with the round it captured. The form is still unlocked when that
    // check returns.
    ++pingRound_;
}

// Resets every field to its blank state. FollowVersion and FollowMethods then bring the SNMP
// fields and the enabled state of the contacts in line with the cleared values, and MarkUnedited
// makes this blank form the baseline for edits.
void FilteringDialog::ClearFields() {
    Ui::FilteringDialog& f = *form_;
    id_ = 0;
    f.source->clear();
    for (QListWidget* list : {f.facilities, f.severities, f.methods}) {
        for (int row = 0; row < list->count(); ++row) {
            SetTicked(*list, row, false);
        }
    }
    for (int row = 0; row < f.contacts->topLevelItemCount(); ++row) {
        f.contacts->topLevelItem(row)->setCheckState(0, Qt::Unchecked);
    }
    f.snmpVersion->setCurrentIndex(0);
    f.trapOid->clear();
    f.community->setCurrentText("public");
    f.userName->clear();
    f.enterprise->clear();
    f.repeatSeconds->setText("0");
    f.ruleName->clear();
    f.messagePattern->clear();
    f.patternRegex->setChecked(false);
    f.patternMatchCase->setChecked(false);
    f.unlessPattern->clear();
    f.action->setCurrentIndex(0);
    // A default Rule blanks the watch fields through the same code that shows a stored rule's
    // watch settings.
    ShowRuleWatch(f, Rule{});
    FollowVersion();
    FollowMethods();
    f.source->setFocus();
    f.pages->setCurrentIndex(0);
    f.pingResult->hide();
    MarkUnedited();
}

// Only id_, the Save caption and the enabled state change here; the fields keep what they hold.
void FilteringDialog::NewMode() {
    id_ = 0;
    form_->save->setText("&Save New");
    FollowPing();
}

// Each row is inserted at index 0, so later rows go above earlier ones. If persons A, B are read
// and then groups X, Y, the tree reads Y, X, B, A from the top.
void FilteringDialog::RefillContacts() {
    form_->contacts->clear();
    const auto addOnTop = [this](const std::string& name, const char* kind) {
        auto* item = new QTreeWidgetItem({Text(name), kind});
        // Rows are enabled and tickable but cannot be selected.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        form_->contacts->insertTopLevelItem(0, item);
    };
    // The groups come after the persons: the worker keeps the order they were asked in.
    engine_.Contacts().Persons(Awaiting<std::vector<StoredPerson>>(
        [this, addOnTop](ConfigurationOutcome<std::vector<StoredPerson>> persons) {
            if (!persons.value) {
                ReportFailure("ERR90022", persons.error);
                return;
            }
            for (const StoredPerson& person : *persons.value) {
                addOnTop(person.record.name, kPerson);
            }
        }));
    engine_.Contacts().Groups(Awaiting<std::vector<StoredGroup>>(
        [this, addOnTop](ConfigurationOutcome<std::vector<StoredGroup>> groups) {
            if (!groups.value) {
                ReportFailure("ERR90023", groups.error);
            } else {
                for (const StoredGroup& group : *groups.value) {
                    addOnTop(group.name, kGroup);
                }
            }
            FollowMethods();
        }));
}

// "None" is added at once with identifier 0. The stored policies are added later, when the read
// returns, in the order read, each carrying its id as item data.
void FilteringDialog::RefillPolicies() {
    QComboBox& policies = *form_->escalationPolicy;
    policies.clear();
    policies.addItem("None", 0);
    engine_.Escalations().Read(Awaiting<EscalationConfiguration::Reading>(
        [this](ConfigurationOutcome<EscalationConfiguration::Reading> read) {
            if (!read.value) {
                ReportFailure("ERR90034", read.error);
                return;
            }
            for (const EscalationPolicy& policy : read.value->policies) {
                form_->escalationPolicy->addItem(Text(policy.name), policy.id);
            }
        }));
}

// The list is emptied when the listing returns. `then` runs after the refill, even when the
// listing failed and the list was left empty.
void FilteringDialog::RefillRules(std::function<void()> then) {
    engine_.Rules().List(Awaiting<RuleConfiguration::Listing>(
        [this, then = std::move(then)](ConfigurationOutcome<RuleConfiguration::Listing> listing) {
            rules_.Clear();
            std::vector<QStringList> rows;
            if (!listing.value) {
                ReportFailure("ERR90027", listing.error);
            } else {
                // A failure to read the contacts is reported, but the rules are still listed.
                if (listing.value->contactsError) {
                    ReportFailure("ERR90029", listing.value->contactsError);
                }
                for (const Rule& rule : listing.value->rules) {
                    QStringList names;
                    for (const std::string& name : listing.value->contacts[rule.id]) {
                        names << Text(name);
                    }
                    // Place numbers count from 1 in the order the engine lists the rules; the
                    // third rule read gets 3. The numbering happens before the reversal below.
                    rows.push_back(RuleListRow(rule, names, static_cast<int>(rows.size()) + 1));
                }
            }
            // The first rule walked on top, so that the list reads in the order Move up and
            // down set.
            std::reverse(rows.begin(), rows.end());
            rules_.AddOnTop(std::move(rows));
            if (then) {
                then();
            }
        }));
}

// The contacts are enabled while any of rows 0, 1, 2, 3 or 6 is ticked, so ticking only Email (row
// 1) enables them. The SNMP page is enabled while row 0 or the SNMP row is ticked.
void FilteringDialog::FollowMethods() {
    Ui::FilteringDialog& f = *form_;
    bool contacts = false;
    for (int row : kRowsNeedingContacts) {
        contacts = contacts || IsTicked(*f.methods, row);
    }
    f.contacts->setEnabled(contacts);
    f.snmpPage->setEnabled(IsTicked(*f.methods, 0) || IsTicked(*f.methods, kSnmpMethodRow));
}

void FilteringDialog::FollowVersion() {
    Ui::FilteringDialog& f = *form_;
    // Combo indices 0, 1 and 2 stand for SNMP versions 1, 2 and 3. Version 2 hides the community
    // and enterprise fields. Version 3 relabels them as Username and Password, shows the user name
    // field in place of the community choice, and masks the enterprise field with a cap of 50
    // characters instead of 150.
    const int version = f.snmpVersion->currentIndex() + 1;
    f.trapOidNote->setVisible(version == 1);
    f.communityLabel->setVisible(version != 2);
    f.enterpriseLabel->setVisible(version != 2);
    f.enterprise->setVisible(version != 2);
    f.community->setVisible(version == 1);
    f.userName->setVisible(version == 3);
    f.communityLabel->setText(version == 3 ? "&Username" : "C&ommunity");
    f.enterpriseLabel->setText(version == 3 ? "&Password" : "E&nterprise");
    f.enterprise->setMaxLength(version == 3 ? 50 : 150);
    f.enterprise->setEchoMode(version == 3 ? QLineEdit::Password : QLineEdit::Normal);
}

// Reads the hidden ID of the first selected row and loads that rule from the engine. With no
// selection it runs `then` at once and leaves the form alone. The form is cleared before the read
// returns, so a failed read leaves an empty form in new-rule mode.
void FilteringDialog::Load(std::function<void()> then) {
    const QModelIndexList selected = form_->rules->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        if (then) {
            then();
        }
        return;
    }
    // toLongLong gives 0 for a cell that is not a number.
    const std::int64_t id = rules_.Row(selected.first().row()).value(0).toLongLong();
    ClearFields();
    engine_.Rules().Read(id, Awaiting<RuleConfiguration::Reading>(
                                 [this, then = std::move(then)](
                                     ConfigurationOutcome<RuleConfiguration::Reading> reading) {
                                     if (!reading.value) {
                                         ReportFailure("ERR90031", reading.error);
                                         NewMode();
                                     } else {
                                         ShowRule(*reading.value);
                                     }
                                     if (then) {
                                         then();
                                     }
                                 }));
}

void FilteringDialog::ShowRule(const RuleConfiguration::Reading& reading) {
    Ui::FilteringDialog& f = *form_;
    const Rule& rule = reading.rule;
    // Loading sets id_ to the rule's identifier, so a later save updates this rule.
    id_ = rule.id;
    f.source->setText(Text(rule.source));
    TickFlags(*f.facilities, rule.facilities);
    TickFlags(*f.severities, rule.severities);
    TickFlags(*f.methods, rule.methods.Bits());
    f.repeatSeconds->setText(QString::number(rule.repeatSeconds));
    f.ruleName->setText(Text(rule.name));
    f.messagePattern->setText(Text(rule.messagePattern.text));
    f.patternRegex->setChecked(rule.messagePattern.kind == PatternKind::kRegularExpression);
    f.patternMatchCase->setChecked(rule.messagePattern.matchCase);
    f.unlessPattern->setText(Text(rule.unlessPattern));
    // In the action choice, index 1 means ignore and index 0 means alarm; Typed maps them back the
    // same way.
    f.action->setCurrentIndex(rule.Ignores() ? 1 : 0);
    ShowRuleWatch(f, rule);
    // The trap fields are filled only when the rule alarms by SNMP; otherwise they keep the values
    // ClearFields gave them.
    if (rule.methods.Has(AlarmMethodKind::kSnmp)) {
        const int version = rule.trap.version;
        // A stored version outside 1 to 3 is shown as version 1. The branches below test the
        // stored version, so such a rule fills neither the community nor the user name.
        f.snmpVersion->setCurrentIndex(version >= 1 && version <= 3 ? version - 1 : 0);
        FollowVersion();
        f.trapOid->setText(Text(rule.trap.oid));
        if (version == 1) {
            f.community->setCurrentText(Text(rule.trap.community));
            f.enterprise->setText(Text(rule.trap.enterprise));
        } else if (version == 3) {
            f.userName->setText(Text(rule.trap.userName));
            f.enterprise->setText(Text(rule.trap.password));
        }
    }
    // If reading the contacts failed, the error is reported and no contact is ticked. Otherwise
    // only person rows are ticked by name, so a stored group stays unticked here.
    if (reading.contactsError) {
        ReportFailure("ERR90032", reading.contactsError);
    } else {
        QStringList contacts;
        for (const std::string& name : reading.contacts) {
            contacts << Text(name);
        }
        for (int row = 0; row < f.contacts->topLevelItemCount(); ++row) {
            QTreeWidgetItem* item = f.contacts->topLevelItem(row);
            if (item->text(1) == kPerson && contacts.contains(item->text(0))) {
                item->setCheckState(0, Qt::Checked);
            }
        }
    }
    FollowMethods();
    f.save->setText("&Save Update");
    FollowPing();
    // The loaded rule becomes the baseline, so only changes made after this point count as edits.
    MarkUnedited();
    Say("You can update or delete this filter rule.");
}

// On the first failing check, ShowFailed runs and false is returned, so the caller stops before
// anything else is checked.
bool FilteringDialog::Valid() {
    const std::optional<FailedRuleCheck> failed = CheckFilteringRule(*form_);
    if (failed) {
        ShowFailed(*failed);
    }
    return !failed;
}

// A failure with no page leaves the current page showing. The focus pointer is dereferenced, so it
// must not be null.
void FilteringDialog::ShowFailed(const FailedRuleCheck& failed) {
    if (failed.page != nullptr) {
        form_->pages->setCurrentWidget(failed.page);
    }
    StatusBar().showMessage(failed.message);
    Inform(failed.message, *failed.focus);
}

void FilteringDialog::TestSource(std::function<void(bool passed)> then) {
    // Pings only, with no pattern check.
    CheckAside(true, std::nullopt, std::move(then));
}

void FilteringDialog::CheckAside(bool ping, std::optional<TypedPatterns> patterns,
                                 std::function<void(bool passed)> then) {
    QString host = form_->source->text();
    if (host.startsWith("HTTP://", Qt::CaseInsensitive)) {
        host.remove(0, 7);
    }
    pinging_ = true;
    FollowPing();
    // Assigning a new jthread asks the old one to stop and then joins it, so this line can wait
    // for an earlier check to finish.
    ping_ = std::jthread([this, ping, host = host.toStdString(), patterns = std::move(patterns),
                          then = std::move(then), round = pingRound_] {
        const std::optional<PatternRefusal> refused =
            patterns ? RefusePatterns(*patterns) : std::nullopt;
        std::optional<platform::PingResult> result;
        // A refused pattern skips the ping, and so does a call that did not ask for one.
        if (ping && !refused) {
            result = pinger_(host);
        }
        QMetaObject::invokeMethod(
            this,
            [this, refused, result, then, round] {
                pinging_ = false;
                FollowPing();
                // pinging_ is reset and the form re-enabled before the round is compared, so even
                // a dropped outcome unlocks the form.
                if (round != pingRound_) {
                    return;
                }
                if (refused) {
                    ShowFailed(FailedPatternCheck(*form_, *refused));
                } else if (result) {
                    ShowPing(*result, then);
                } else {
                    // When no ping was asked for and the patterns are accepted, the check passes
                    // at once.
                    then(true);
                }
            },
            Qt::QueuedConnection);
    });
}

// During a check the whole form is disabled. Remove is enabled only when a stored rule is loaded,
// and Ping only when the source names a single host.
void FilteringDialog::FollowPing() {
    Ui::FilteringDialog& f = *form_;
    for (QWidget* part :
         std::initializer_list<QWidget*>{f.sourceGroup, f.pages, f.rulesGroup, f.save, f.clear}) {
        part->setEnabled(!pinging_);
    }
    f.remove->setEnabled(!pinging_ && id_ != 0);
    f.pingButton->setEnabled(!pinging_ && NamesOneHost(f.source->text()));
}

// open() shows the box and returns at once, so `then` runs without waiting for the user.
// WA_DeleteOnClose frees the box when it is closed.
void FilteringDialog::ShowPing(const platform::PingResult& result,
                               const std::function<void(bool)>& then) {
    const auto error = [this](const QString& text) {
        auto* box =
            new QMessageBox(QMessageBox::Critical, windowTitle(), text, QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
    bool passed = true;
    QLabel& label = *form_->pingResult;
    switch (result.outcome) {
        // The box adds the error text, and the check fails, so a save stops here.
        case platform::PingOutcome::kCannotSend:
            error(QString("%1 : %2").arg(kNotValid, Text(result.error)));
            StatusBar().showMessage(kNotValid);
            label.setText(kNotValid);
            passed = false;
            break;
        case platform::PingOutcome::kTimeout:
            // A host that does not answer may still send syslog.
            error(kNotValid);
            StatusBar().showMessage(kNotValid);
            label.setText(kNotValid);
            // passed stays true here, so after a timeout the save goes on once the error box is
            // shown.
            break;
        case platform::PingOutcome::kReply:
            label.setText("The IP / Domain is ok.");
            break;
    }
    label.show();
    then(passed);
}

void FilteringDialog::Save() {
    if (!Valid()) {
        return;
    }
    // The patterns compile and the ping waits for an answer, both off this thread. Only a single
    // host answers a ping; "*", wildcards, blocks and lists are saved as typed.
    CheckAside(NamesOneHost(form_->source->text()), PatternsTyped(*form_), [this](bool passed) {
        if (!passed) {
            form_->source->setFocus();
            return;
        }
        SaveChecked();
    });
}

void FilteringDialog::SaveChecked() {
    // The key is the typed rule together with whether the "all" row 0 of the facilities and
    // severities is ticked, along with id_. A failed key check is reported and the save still goes
    // on; only a key that is taken stops it.
    const Ui::FilteringDialog& f = *form_;
    engine_.Rules().KeyTaken(
        Typed(), IsTicked(*f.facilities, 0), IsTicked(*f.severities, 0), id_,
        Awaiting<bool>([this](ConfigurationOutcome<bool> taken) {
            if (!taken.value) {
                ReportFailure("ERR90024", taken.error);
            } else if (*taken.value) {
                Inform(
                    "Filtering rule (IP + Facility + Severity = Filtering rule key) must be "
                    "unique.",
                    *form_->source);
                return;
            }
            SaveUnique();
        }));
}

void FilteringDialog::SaveUnique() {
    // The mode is fixed when the save begins, and the callback uses it to choose between keeping
    // the form and clearing it.
    const bool updating = id_ != 0;
    // The engine in this process matches with the new rules before the outcome comes.
    engine_.Rules().Save(
        Typed(), TickedContacts(),
        Awaiting<std::int64_t>([this, updating](ConfigurationOutcome<std::int64_t> saved) {
            if (!saved.value) {
                // The error is rethrown to pick its code from the step that failed: ERR90030 for
                // the old contacts, ERR90028 for the contacts, and ERR90025 otherwise.
                try {
                    std::rethrow_exception(saved.error);
                } catch (const RuleSaveError& error) {
                    const RuleSaveStep step = error.Step();
                    ReportFailure(step == RuleSaveStep::kOldContacts ? "ERR90030"
                                  : step == RuleSaveStep::kContacts  ? "ERR90028"
                                                                     : "ERR90025",
                                  error);
                } catch (const std::exception& error) {
                    ReportFailure("ERR90025", error);
                }
                // After a failed save the list is reread as after a good one, and the form keeps
                // what was typed.
                RefillRules();
                return;
            }
            // An updated rule stays in the form as the new baseline; after a new rule the form is
            // cleared for the next one.
            if (updating) {
                MarkUnedited();
                Say("The filter rule has been updated.");
            } else {
                ClearFields();
                NewMode();
                Say("New filter rule has been saved.");
            }
            RefillRules();
        }));
}

// Each ticked row gives its name and whether it is a group, in the tree's order from top to
// bottom.
std::vector<RuleContact> FilteringDialog::TickedContacts() const {
    const QTreeWidget& contacts = *form_->contacts;
    std::vector<RuleContact> ticked;
    for (int row = 0; row < contacts.topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = contacts.topLevelItem(row);
        if (item->checkState(0) == Qt::Checked) {
            ticked.push_back({item->text(0).toStdString(), item->text(1) == kGroup});
        }
    }
    return ticked;
}

// A step of -1 moves the rule up and 1 moves it down. If the engine answers false, nothing more
// happens. A failed move is reported and the list is still reread.
void FilteringDialog::Move(int step) {
    const QModelIndexList selected = form_->rules->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        Say("Select the rule to move.");
        return;
    }
    const QString id = rules_.Row(selected.first().row()).value(0);
    engine_.Rules().Move(id.toLongLong(), step,
                         Awaiting<bool>([this, id](ConfigurationOutcome<bool> moved) {
                             if (!moved.value) {
                                 ReportFailure("ERR90025", moved.error);
                             } else if (!*moved.value) {
                                 return;
                             }
                             // The moved rule's row number has changed, so it is found again by
                             // its hidden ID and made current.
                             RefillRules([this, id] {
                                 for (int row = 0; row < rules_.rowCount(); ++row) {
                                     if (rules_.Row(row).value(0) == id) {
                                         // The current index uses column 1 because column 0 is
                                         // hidden.
                                         form_->rules->setCurrentIndex(rules_.index(row, 1));
                                     }
                                 }
                                 Say("The order of the filter rules has been saved.");
                             });
                         }));
}

// Deletes the rule named by id_. The list is reread, the form cleared and the message shown even
// when the delete failed, after the error is reported.
void FilteringDialog::Delete() {
    engine_.Rules().Delete(id_, Awaiting<Stored>([this](ConfigurationOutcome<Stored> deleted) {
                               if (!deleted.value) {
                                   ReportFailure("ERR90026", deleted.error);
                               }
                               RefillRules();
                               ClearFields();
                               NewMode();
                               Say("The filter rule has been deleted.");
                           }));
}

// The live rows are copied on this thread, so the trial thread works only on its own copies.
// Column 1 and the facility and severity named in columns 2 and 3 go into each message, along with
// column 4.
void FilteringDialog::TryTypedRule() {
    const LiveMessageModel& live = Window().Messages();
    std::vector<QStringList> rows;
    std::vector<TrialMessage> messages;
    for (int row = 0; row < live.rowCount(); ++row) {
        const QStringList& cells = live.Row(row);
        rows.push_back(cells);
        messages.push_back(
            {cells.value(1).toStdString(), NameToFacility(cells.value(2).toStdString()),
             NameToSeverity(cells.value(3).toStdString()), cells.value(4).toStdString()});
    }
    trying_ = true;
    // The Test button stays off until the outcome returns.
    form_->testRule->setEnabled(false);
    // The rules before the tried one are matched as the engine has them, already compiled.
    trial_ = std::jthread([this, rule = Typed(), published = engine_.Configuration().Snapshot(),
                           messages = std::move(messages), rows = std::move(rows)] {
        auto trial = std::make_shared<const RuleTrial>(TryRule(rule, *published->rules, messages));
        QMetaObject::invokeMethod(
            this,
            [this, trial, published, rows] {
                trying_ = false;
                form_->testRule->setEnabled(true);
                // A dialog hidden in the meantime drops the result, but the button is still turned
                // back on.
                if (isVisible()) {
                    ShowTrial(*trial, rows);
                }
            },
            Qt::QueuedConnection);
    });
}

// When the trial reports a problem, only the summary is shown. Otherwise each match shows columns
// 0, 1 and 4 of its live row and which rule takes it: an earlier rule by place and name, such as
// rule 3 "Disk", or this rule.
void FilteringDialog::ShowTrial(const RuleTrial& trial, const std::vector<QStringList>& messages) {
    QString summary;
    std::vector<RuleTrialDialog::Row> rows;
    if (!trial.problem.empty()) {
        summary = QString("The rule cannot be tested: %1").arg(Text(trial.problem));
    } else {
        summary = QString("The rule would match %1 of the %2 messages in the live list.")
                      .arg(trial.matches.size())
                      .arg(messages.size());
        for (const TrialMatch& match : trial.matches) {
            const QStringList& cells = messages[match.message];
            QString takenBy = "this rule";
            if (match.earlier != nullptr) {
                takenBy = QString("rule %1").arg(match.earlierPlace);
                if (!match.earlier->name.empty()) {
                    takenBy += QString(" \"%1\"").arg(Text(match.earlier->name));
                }
            }
            rows.push_back({{cells.value(0), cells.value(1), cells.value(4)}, takenBy});
        }
    }
    auto* shown = new RuleTrialDialog(this, summary, rows);
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->open();
}

// Builds the Rule from the form as it stands, with no checks. A repeat limit that cannot be read
// gives 0. Version 2 leaves community, enterprise, user name and password empty, and version 3
// takes the password from the enterprise field.
Rule FilteringDialog::Typed() const {
    const Ui::FilteringDialog& f = *form_;
    Rule rule;
    // The int64 id_ is narrowed to int here.
    rule.id = static_cast<int>(id_);
    rule.source = f.source->text().toStdString();
    rule.facilities = TickedFlags<kFacilityCount>(*f.facilities);
    rule.severities = TickedFlags<kSeverityCount>(*f.severities);
    rule.methods = AlarmMethodSet::FromBits(TickedFlags<kAlarmMethodCount>(*f.methods));
    rule.repeatSeconds = RepeatSecondsTyped(f.repeatSeconds->text()).value_or(0);
    rule.name = f.ruleName->text().toStdString();
    rule.messagePattern = {
        f.messagePattern->text().toStdString(),
        f.patternRegex->isChecked() ? PatternKind::kRegularExpression : PatternKind::kText,
        f.patternMatchCase->isChecked()};
    rule.unlessPattern = f.unlessPattern->text().toStdString();
    rule.action = f.action->currentIndex() == 1 ? RuleAction::kIgnore : RuleAction::kAlarm;
    rule.trap.version = f.snmpVersion->currentIndex() + 1;
    rule.trap.oid = f.trapOid->text().toStdString();
    if (rule.trap.version == 1) {
        rule.trap.community = f.community->currentText().toStdString();
        rule.trap.enterprise = f.enterprise->text().toStdString();
    } else if (rule.trap.version == 3) {
        rule.trap.userName = f.userName->text().toStdString();
        rule.trap.password = f.enterprise->text().toStdString();
    }
    ReadRuleWatch(f, rule);
    return rule;
}

}  // namespace trevalon
