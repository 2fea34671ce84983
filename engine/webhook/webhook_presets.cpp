/*
 * Holds the four preset body templates and maps each WebhookPreset to its display name and its
 * template. Every placeholder stands inside a JSON string, so FillWebhookTemplate escapes the
 * values in place rather than quoting them.
 */
#include "engine/webhook/webhook_presets.h"

namespace trevalon {
namespace {

// Sends every field under its own key, with "text" carrying the alarm text itself.
constexpr std::string_view kPlainJson =
    R"({"time":"{{time}}","source":"{{source}}","facility":"{{facility}}",)"
    R"("severity":"{{severity}}","message":"{{message}}","rule":"{{rule}}","text":"{{text}}"})";

constexpr std::string_view kSlack = R"({"text":"Trevalon alarm: {{text}}"})";

// The placeholders sit in the card's heading, the fact values and the closing text block, so each
// is escaped within its own string.
constexpr std::string_view kTeamsWorkflow =
    R"({"type":"message","attachments":[{"contentType":"application/vnd.microsoft.card.adaptive",)"
    R"("contentUrl":null,"content":{"$schema":"http://adaptivecards.io/schemas/adaptive-card.json",)"
    R"("type":"AdaptiveCard","version":"1.4","body":[)"
    R"({"type":"TextBlock","size":"Medium","weight":"Bolder","wrap":true,)"
    R"("text":"Trevalon alarm from {{source}}"},)"
    R"({"type":"FactSet","facts":[{"title":"Time","value":"{{time}}"},)"
    R"({"title":"Facility","value":"{{facility}}"},{"title":"Severity","value":"{{severity}}"},)"
    R"({"title":"Rule","value":"{{rule}}"}]},)"
    R"({"type":"TextBlock","wrap":true,"text":"{{message}}"}]}}]})";

constexpr std::string_view kNtfy =
    R"({"topic":"trevalon","title":"{{severity}} from {{source}}","message":"{{text}}"})";

}  // namespace

std::string_view WebhookPresetName(WebhookPreset preset) {
    switch (preset) {
        case WebhookPreset::PlainJson:
            return "Plain JSON";
        case WebhookPreset::Slack:
            return "Slack-compatible";
        case WebhookPreset::TeamsWorkflow:
            return "Microsoft Teams workflow";
        case WebhookPreset::Ntfy:
            return "ntfy";
    }
    // Reached only for a value outside the enumerators, as from a cast, and gives an empty name.
    return {};
}

std::string_view WebhookPresetTemplate(WebhookPreset preset) {
    switch (preset) {
        case WebhookPreset::PlainJson:
            return kPlainJson;
        case WebhookPreset::Slack:
            return kSlack;
        case WebhookPreset::TeamsWorkflow:
            return kTeamsWorkflow;
        case WebhookPreset::Ntfy:
            return kNtfy;
    }
    // The same fallback: an unknown value gets an empty template.
    return {};
}

}  // namespace trevalon
