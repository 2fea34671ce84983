#pragma once

// The checks "Filtering Options" runs on the typed rule before saving it, in their order.

#include <QString>

#include <optional>
#include <string>

class QWidget;

namespace Ui {
class FilteringDialog;
}

namespace trevalon {

// Rows of the method list, "All" being row 0.
inline constexpr int kSnmpMethodRow = 5;
// Nine digits always fit the repeat limit's INT column.
inline constexpr int kRepeatSecondsDigits = 9;

// The first check the typed rule fails: what to tell, which page to bring to front (none when
// null) and where the focus goes.
struct FailedRuleCheck {
    QString message;
    QWidget* page = nullptr;
    QWidget* focus = nullptr;
};

// Every check but the patterns', which compile and so run off the window thread.
std::optional<FailedRuleCheck> CheckFilteringRule(const Ui::FilteringDialog& form);

// The message, unless and recovery patterns as typed, read on the window thread; the recovery
// pattern only when the rule opens incidents.
struct TypedPatterns {
    std::string message;
    std::string unless;
    std::string recovery;
    bool regex = false;
    bool matchCase = false;
};
TypedPatterns PatternsTyped(const Ui::FilteringDialog& form);

enum class PatternField { kMessage, kUnless, kRecovery };

// Why the first pattern that Hyperscan cannot compile is refused, in its reason's words. Any
// thread: it compiles the patterns.
struct PatternRefusal {
    PatternField field = PatternField::kMessage;
    QString message;
};
std::optional<PatternRefusal> RefusePatterns(const TypedPatterns& patterns);
// The refusal as a failed check of the form: its Detail page and the pattern's field.
FailedRuleCheck FailedPatternCheck(const Ui::FilteringDialog& form, const PatternRefusal& refusal);

// Digits only, blanks around them allowed; nothing when the text is no such number.
std::optional<int> RepeatSecondsTyped(const QString& typed);

// The widths of the rule's name and pattern columns.
inline constexpr int kRuleNameLength = 100;
inline constexpr int kRulePatternLength = 1000;

// Whether the source names one host that a ping can test: not "*", no wildcard, block or list.
bool NamesOneHost(const QString& source);

}  // namespace trevalon
