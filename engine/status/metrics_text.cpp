/*
 * Builds Prometheus text in one string. Family writes a family's HELP and TYPE lines, and each
 * Sample then writes the name, any labels and the value on a line of its own. The caller must open
 * a family before its samples and reads the whole text with Text.
 */
#include "engine/status/metrics_text.h"

#include <charconv>
#include <cmath>

namespace trevalon {
namespace {

// Backslash and line feed in HELP texts; the double quote too in label values.
void AppendEscaped(std::string& text, std::string_view value, bool quote) {
    for (const char c : value) {
        if (c == '\\') {
            text += "\\\\";
        } else if (c == '\n') {
            text += "\\n";
        } else if (c == '"' && quote) {
            text += "\\\"";
        } else {
            text += c;
        }
    }
}

}  // namespace

void MetricsText::Family(std::string_view name, std::string_view type, std::string_view help) {
    text_ += "# HELP ";
    text_ += name;
    text_ += ' ';
    AppendEscaped(text_, help, false);
    text_ += "\n# TYPE ";
    text_ += name;
    text_ += ' ';
    text_ += type;
    text_ += '\n';
}

void MetricsText::Name(std::string_view name, const MetricLabels& labels) {
    text_ += name;
    if (labels.empty()) {
        return;
    }
    // Labels come out in the given order, as {a="x",b="y"}; an empty list leaves the bare name.
    char separator = '{';
    for (const auto& [label, value] : labels) {
        text_ += separator;
        text_ += label;
        text_ += "=\"";
        AppendEscaped(text_, value, true);
        text_ += '"';
        separator = ',';
    }
    text_ += '}';
}

void MetricsText::Sample(std::string_view name, std::uint64_t value, const MetricLabels& labels) {
    Name(name, labels);
    text_ += ' ';
    text_ += std::to_string(value);
    text_ += '\n';
}

void MetricsText::Sample(std::string_view name, double value, const MetricLabels& labels) {
    Name(name, labels);
    text_ += ' ';
    // NaN and the infinities are spelled as the format wants; other values take to_chars' shortest
    // round-trip form, so 0.5 prints "0.5", and 32 bytes hold the longest such text.
    if (std::isnan(value)) {
        text_ += "NaN";
    } else if (std::isinf(value)) {
        text_ += value > 0 ? "+Inf" : "-Inf";
    } else {
        char digits[32];
        text_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    }
    text_ += '\n';
}

}  // namespace trevalon
