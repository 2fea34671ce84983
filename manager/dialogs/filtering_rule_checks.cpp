/*
 * Checks the rule typed into the "Filtering Options" form before it is saved, and reports the
 * first failure as a message, an optional page to bring to the front and a widget to focus.
 * CheckFilteringRule runs the window-thread checks in a fixed order: source, facilities,
 * severities, repeat limit, the watch checks, contacts, and then the SNMP fields only when the
 * SNMP method is ticked. The patterns are handled apart from these. PatternsTyped copies them off
 * the form on the window thread, RefusePatterns compiles them on any thread, and
 * FailedPatternCheck turns a refusal back into a failed check that points at that pattern's field.
 */
#include "manager/dialogs/filtering_rule_checks.h"

#include <QCheckBox>
#include <QTreeWidget>

#include <string>

#include "engine/rules/message_patterns.h"
#include "engine/rules/source_pattern.h"
#include "manager/dialogs/check_list.h"
#include "manager/dialogs/rule_watch_checks.h"
#include "ui_filtering_dialog.h"

namespace trevalon {
namespace {

QString Compulsory(const char* name) {
    return QString("%1 is compulsory field.").arg(name);
}

bool AnyContactTicked(const QTreeWidget& contacts) {
    for (int row = 0; row < contacts.topLevelItemCount(); ++row) {
        if (contacts.topLevelItem(row)->checkState(0) == Qt::Checked) {
            return true;
        }
    }
    return false;
}

std::optional<FailedRuleCheck> CheckSnmp(const Ui::FilteringDialog& f) {
    // The combo's index is counted from 1, so index 0 is version 1 and index 2 is version 3.
    // Version 2 needs only the trap OID.
    const int version = f.snmpVersion->currentIndex() + 1;
    if (f.trapOid->text().isEmpty()) {
        return FailedRuleCheck{Compulsory("SNMP Trap OID"), f.snmpPage, f.trapOid};
    }
    if (version == 1 && f.enterprise->text().isEmpty()) {
        return FailedRuleCheck{Compulsory("SNMP Trap Enterprise"), f.snmpPage, f.enterprise};
    }
    if (version == 3 && f.userName->text().isEmpty()) {
        return FailedRuleCheck{Compulsory("SNMP Trap Username"), f.snmpPage, f.userName};
    }
    if (version == 3 && f.enterprise->text().isEmpty()) {
        return FailedRuleCheck{Compulsory("SNMP Trap Password"), f.snmpPage, f.enterprise};
    }
    return std::nullopt;
}

}  // namespace

bool NamesOneHost(const QString& source) {
    return !source.isEmpty() && !source.contains('*') && !source.contains('/') &&
           !source.contains(',');
}

std::optional<FailedRuleCheck> CheckFilteringRule(const Ui::FilteringDialog& f) {
    // The null page leaves the current page in front, and only the focus moves to the source
    // field.
    if (f.source->text().isEmpty()) {
        return FailedRuleCheck{"IP / Domain is compulsory field, please input an valid IP.",
                               nullptr, f.source};
    }
    const std::string source = f.source->text().toStdString();
    // The SourcePattern is built only to read its Problem(). An empty problem means the source is
    // accepted.
    if (const SourcePattern pattern(source); !pattern.Problem().empty()) {
        return FailedRuleCheck{QString("IP / Domain cannot be used: %1")
                                   .arg(QString::fromStdString(pattern.Problem())),
                               nullptr, f.source};
    }
    if (!AnyTicked(*f.facilities)) {
        return FailedRuleCheck{"Facility is compulsory field, please select the facility(s).",
                               f.detailPage, f.facilities};
    }
    if (!AnyTicked(*f.severities)) {
        return FailedRuleCheck{"Severity is compulsory field, please select the severity(s).",
                               f.detailPage, f.severities};
    }
    if (!RepeatSecondsTyped(f.repeatSeconds->text())) {
        return FailedRuleCheck{"Alarm repeat limit must be a whole number of seconds, 0 or more.",
                               f.detailPage, f.repeatSeconds};
    }
    if (auto failed = CheckRuleWatch(f)) {
        return failed;
    }
    // When the contact list is disabled, this check is skipped and a rule without contacts passes.
    if (f.contacts->isEnabled() && !AnyContactTicked(*f.contacts)) {
        return FailedRuleCheck{
            "Contact is compulsory field if Email, SMS or SMS by HTTP is selcted, please select "
            "the contact(s).",
            f.contactPage, f.contacts};
    }
    // A rule without the SNMP method passes once it gets here.
    if (!IsTicked(*f.methods, kSnmpMethodRow)) {
        return std::nullopt;
    }
    return CheckSnmp(f);
}

TypedPatterns PatternsTyped(const Ui::FilteringDialog& f) {
    // The recovery text stays empty when incidents are not opened, and RefusePatterns skips empty
    // texts, so that pattern is then never compiled.
    return {f.messagePattern->text().toStdString(), f.unlessPattern->text().toStdString(),
            f.openIncidents->isChecked() ? f.recoveryPattern->text().toStdString() : std::string(),
            f.patternRegex->isChecked(), f.patternMatchCase->isChecked()};
}

// Hyperscan's reason is shown as it is: it names what in the pattern it cannot take.
std::optional<PatternRefusal> RefusePatterns(const TypedPatterns& patterns) {
    // The members refer to the strings inside `patterns`, so the table is valid only for this
    // call.
    const struct {
        PatternField field;
        const char* name;
        const std::string& text;
    } typed[] = {{PatternField::kMessage, "Message pattern", patterns.message},
                 {PatternField::kUnless, "Unless pattern", patterns.unless},
                 {PatternField::kRecovery, "Recovery pattern", patterns.recovery}};
    // The fields are tried in the order message, unless, recovery. If both the unless and recovery
    // patterns fail, only the unless refusal is returned.
    for (const auto& [field, name, text] : typed) {
        if (text.empty()) {
            continue;
        }
        const std::string problem = MessagePatternProblem(
            {text, patterns.regex ? PatternKind::kRegularExpression : PatternKind::kText,
             patterns.matchCase});
        if (!problem.empty()) {
            return PatternRefusal{
                field, QString("%1 cannot be used: %2").arg(name, QString::fromStdString(problem))};
        }
    }
    return std::nullopt;
}

FailedRuleCheck FailedPatternCheck(const Ui::FilteringDialog& f, const PatternRefusal& refusal) {
    // Any field other than unless or recovery maps to the message pattern's field.
    QWidget* const focus = refusal.field == PatternField::kUnless     ? f.unlessPattern
                           : refusal.field == PatternField::kRecovery ? f.recoveryPattern
                                                                      : f.messagePattern;
    return {refusal.message, f.detailPage, focus};
}

// Surrounding blanks are trimmed. " 30 " gives 30, while "", "-5", "+5" and "1234567890" (ten
// digits) give nothing. The most that nine digits can hold, 999999999, fits in an int.
std::optional<int> RepeatSecondsTyped(const QString& typed) {
    const QString digits = typed.trimmed();
    if (digits.isEmpty() || digits.size() > kRepeatSecondsDigits) {
        return std::nullopt;
    }
    for (const QChar c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    return digits.toInt();
}

}  // namespace trevalon
