#pragma once

// The body templates a webhook can start from, one per kind of receiver.

#include <array>
#include <string_view>

namespace trevalon {

enum class WebhookPreset { PlainJson, Slack, TeamsWorkflow, Ntfy };

inline constexpr std::array<WebhookPreset, 4> kWebhookPresets = {
    WebhookPreset::PlainJson, WebhookPreset::Slack, WebhookPreset::TeamsWorkflow,
    WebhookPreset::Ntfy};

// "Plain JSON", "Slack-compatible", "Microsoft Teams workflow", "ntfy".
std::string_view WebhookPresetName(WebhookPreset preset);

// The preset's body template. Slack-compatible also suits Mattermost and Rocket.Chat; the
// Teams one posts an Adaptive Card message to a workflow; ntfy publishes as JSON to the server's
// root URL, to the topic "trevalon" until the operator changes it.
std::string_view WebhookPresetTemplate(WebhookPreset preset);

}  // namespace trevalon
