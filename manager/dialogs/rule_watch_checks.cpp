/*
 * Moves a rule's silence limit, rate threshold and incident settings between the Filtering form
 * and the Rule, checks the typed numbers, and renders them as the rule list's summary text. Every
 * number field goes through WholeNumber, so the check and the read agree on which text counts as a
 * number. ReadRuleWatch expects CheckRuleWatch to have passed and falls back to 0 for any field
 * that does not parse. ShowRuleWatch ends by calling FollowIncidents, so the incident fields'
 * enabled state matches the tick box it has just loaded.
 */
#include "manager/dialogs/rule_watch_checks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

#include "ui_filtering_dialog.h"

namespace trevalon {
namespace {

// A whole number, blanks around it allowed, empty being 0; nothing for other text.
std::optional<int> WholeNumber(const QLineEdit& field) {
    const QString digits = field.text().trimmed();
    if (digits.isEmpty()) {
        return 0;
    }
    // Ten digits could exceed an int, so longer text is refused before toInt; nine digits, at most
    // 999999999, always fit.
    if (digits.size() > 9) {
        return std::nullopt;
    }
    for (const QChar c : digits) {
        // Only ASCII digits pass, so a sign, an inner blank or digits of other scripts make the
        // field invalid.
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    return digits.toInt();
}

}  // namespace

std::optional<FailedRuleCheck> CheckRuleWatch(const Ui::FilteringDialog& f) {
    const std::optional<int> silence = WholeNumber(*f.silenceMinutes);
    if (!silence || *silence > kMaxSilenceMinutes) {
        return FailedRuleCheck{
            QString("Silence must be a whole number of minutes from 1 to %1, or 0 for none.")
                .arg(kMaxSilenceMinutes),
            f.detailPage, f.silenceMinutes};
    }
    const std::optional<int> count = WholeNumber(*f.thresholdCount);
    // 1 is refused as well: a threshold is either 0 for none or from 2 up to the maximum.
    if (!count || *count == 1 || *count > kMaxThresholdCount) {
        return FailedRuleCheck{
            QString("Threshold must be a whole number of matches from 2 to %1, or 0 for none.")
                .arg(kMaxThresholdCount),
            f.detailPage, f.thresholdCount};
    }
    const std::optional<int> seconds = WholeNumber(*f.thresholdSeconds);
    // Count and seconds must be both zero or both positive: 5 matches with 0 seconds, or 0 matches
    // with 60 seconds, fail here. Reading *count relies on the check above having returned for an
    // unparsable count.
    if (!seconds || *seconds > kMaxThresholdSeconds || (*count > 0) != (*seconds > 0)) {
        return FailedRuleCheck{
            QString("Threshold needs its time too: a whole number of seconds from 1 to %1, or 0 "
                    "with 0 matches.")
                .arg(kMaxThresholdSeconds),
            f.detailPage, f.thresholdSeconds};
    }
    // The auto-resolve field is checked only while "Open incidents" is ticked, and only for being
    // a whole number, with no upper bound.
    if (f.openIncidents->isChecked() && !WholeNumber(*f.autoResolveMinutes)) {
        return FailedRuleCheck{"Auto-resolve must be a whole number of minutes, or 0 for never.",
                               f.detailPage, f.autoResolveMinutes};
    }
    return std::nullopt;
}

void ReadRuleWatch(const Ui::FilteringDialog& f, Rule& rule) {
    rule.silenceMinutes = WholeNumber(*f.silenceMinutes).value_or(0);
    rule.thresholdCount = WholeNumber(*f.thresholdCount).value_or(0);
    rule.thresholdSeconds = WholeNumber(*f.thresholdSeconds).value_or(0);
    // Only while the box is ticked are the incident settings overwritten from the form; otherwise
    // rule.incidents is not touched here.
    if (f.openIncidents->isChecked()) {
        rule.incidents = {true, f.recoveryPattern->text().toStdString(),
                          WholeNumber(*f.autoResolveMinutes).value_or(0),
                          f.escalationPolicy->currentData().toInt()};
    }
}

void ShowRuleWatch(Ui::FilteringDialog& f, const Rule& rule) {
    f.silenceMinutes->setText(QString::number(rule.silenceMinutes));
    f.thresholdCount->setText(QString::number(rule.thresholdCount));
    f.thresholdSeconds->setText(QString::number(rule.thresholdSeconds));
    f.openIncidents->setChecked(rule.incidents.open);
    f.recoveryPattern->setText(QString::fromStdString(rule.incidents.recoveryPattern));
    f.autoResolveMinutes->setText(QString::number(rule.incidents.autoResolveMinutes));
    // A policy deleted since is shown as none, as the engine reads it.
    f.escalationPolicy->setCurrentIndex(
        std::max(0, f.escalationPolicy->findData(rule.incidents.escalationPolicy)));
    FollowIncidents(f);
}

void FollowIncidents(Ui::FilteringDialog& f) {
    for (QWidget* field : std::initializer_list<QWidget*>{
             f.recoveryPatternLabel, f.recoveryPattern, f.autoResolveLabel, f.autoResolveMinutes,
             f.autoResolveNote, f.escalationPolicyLabel, f.escalationPolicy}) {
        field->setEnabled(f.openIncidents->isChecked());
    }
}

// Parts appear only for set values, so silence 10, threshold 5 in 60 and incidents with
// auto-resolve 30 give "silent 10 min, 5 within 60 s, incidents, resolve after 30 min"; a
// threshold missing either half adds nothing.
QString RuleWatchText(const Rule& rule) {
    QStringList parts;
    if (rule.silenceMinutes > 0) {
        parts << QString("silent %1 min").arg(rule.silenceMinutes);
    }
    if (rule.thresholdCount > 0 && rule.thresholdSeconds > 0) {
        parts << QString("%1 within %2 s").arg(rule.thresholdCount).arg(rule.thresholdSeconds);
    }
    if (rule.incidents.open) {
        parts << "incidents";
        if (rule.incidents.autoResolveMinutes > 0) {
            parts << QString("resolve after %1 min").arg(rule.incidents.autoResolveMinutes);
        }
    }
    return parts.join(", ");
}

}  // namespace trevalon
