/*
 * Serves signed links that let an alarm recipient acknowledge or resolve an ongoing incident from
 * a browser. LinkFor builds "<public URL>/incident/<id>/ack?t=<token>", with a token signed for
 * the incident, the recipient and an expiry. Answer checks the path and the token, looks the
 * incident up among the ongoing ones, and shows a page on GET or acts on POST. Actions run through
 * OnOwner, which posts them to the owner loop and waits a bounded time, while EndWaits stops
 * further waiting. The signing key is loaded or created on first use under its own mutex.
 */
#include "engine/incident_links.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

#include "engine/model/incident.h"
#include "engine/status/incident_link_key.h"
#include "engine/status/incident_link_token.h"
#include "foundation/app_paths.h"
#include "foundation/clock.h"
#include "foundation/diagnostic_log.h"

namespace trevalon {
namespace {

constexpr std::string_view kPathStart = "/incident/";
constexpr std::string_view kPathEnd = "/ack";

// Seconds on the engine clock, the same scale for the expiry written into a token and for the time
// the token is checked against.
std::int64_t SecondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(EngineClock().Now().time_since_epoch())
        .count();
}

// The incident of "/incident/<id>/ack"; none for any other path.
std::optional<std::int64_t> LinkedIncident(std::string_view path) {
    // Example: "/incident/42/ack" gives 42. Leading zeros ("/incident/042/ack") and trailing
    // characters ("/incident/4x/ack") are refused. In "/incident/ack" the two parts overlap, so
    // the length wraps, "ack" is tried and fails.
    if (!path.starts_with(kPathStart) || !path.ends_with(kPathEnd)) {
        return std::nullopt;
    }
    const std::string_view digits =
        path.substr(kPathStart.size(), path.size() - kPathStart.size() - kPathEnd.size());
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (digits.empty() || digits[0] == '0' || error != std::errc() ||
        end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return id;
}

// Covers the five characters that are special in HTML text and attributes; every value from an
// incident, the title and the token pass through it.
std::string Escaped(std::string_view text) {
    std::string html;
    html.reserve(text.size());
    for (const char character : text) {
        switch (character) {
            case '&':
                html += "&amp;";
                break;
            case '<':
                html += "&lt;";
                break;
            case '>':
                html += "&gt;";
                break;
            case '"':
                html += "&quot;";
                break;
            case '\'':
                html += "&#39;";
                break;
            default:
                html += character;
        }
    }
    return html;
}

StatusReply Text(unsigned status, const std::string& text) {
    return StatusReply{status, "text/plain; charset=utf-8", text + "\n"};
}

StatusReply Html(unsigned status, const std::string& title, const std::string& body) {
    return StatusReply{status, "text/html; charset=utf-8",
                       "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><meta "
                       "name=\"viewport\" content=\"width=device-width\"><title>" +
                           Escaped(title) + "</title></head>\n<body>\n<h1>" + Escaped(title) +
                           "</h1>\n" + body + "</body></html>\n"};
}

// The name goes in unescaped, so only fixed texts are passed as names.
std::string Row(std::string_view name, std::string_view value) {
    return "<tr><th>" + std::string(name) + "</th><td>" + Escaped(value) + "</td></tr>\n";
}

// The incident, and the buttons that post the form back to the link's own path.
StatusReply IncidentPage(const Incident& incident, const std::string& token) {
    std::string rows =
        Row("Rule", std::to_string(incident.ruleId)) + Row("Source", incident.source) +
        Row("State", IncidentStateText(incident.state)) +
        Row("Matches", std::to_string(incident.count)) + Row("Last text", incident.lastText);
    if (!incident.acknowledgedBy.empty()) {
        rows += Row("Acknowledged by", incident.acknowledgedBy);
    }
    // The relative action "ack" resolves against "/incident/<id>/ack" to the same path, and the
    // hidden "t" field carries the token again, so a POST is checked the same way as the GET.
    return Html(200, "Incident " + std::to_string(incident.id),
                "<table>\n" + rows +
                    "</table>\n<form method=\"post\" action=\"ack\">\n<input type=\"hidden\" "
                    "name=\"t\" value=\"" +
                    Escaped(token) +
                    "\">\n<button name=\"action\" value=\"acknowledge\">Acknowledge</button>\n"
                    "<button name=\"action\" value=\"resolve\">Resolve</button>\n</form>\n");
}

}  // namespace

IncidentLinks::IncidentLinks(OwnerLoop& owner, IncidentActions actions,
                             const PublishedSettings& settings)
    : owner_(owner), actions_(std::move(actions)), settings_(settings) {}

std::optional<std::string> IncidentLinks::Key() {
    std::lock_guard lock(keyMutex_);
    // The key is looked for once: a failure sets keyMissing_, so it is logged a single time and
    // every later call returns none without retrying.
    if (!key_ && !keyMissing_) {
        const std::string path =
            InstallationFolder(settings_.Current()->AppPath, "conf") + kIncidentLinkKeyFile;
        try {
            key_ = LoadOrCreateLinkKey(path);
        } catch (const std::exception& error) {
            keyMissing_ = true;
            WriteDiagnostic(std::string("Incident links are left out: ") + error.what(),
                            kLevelError);
        }
    }
    return key_;
}

std::string IncidentLinks::LinkFor(std::int64_t incident, const std::string& recipient) {
    const SettingsSnapshot settings = settings_.Current();
    std::string base = settings->System.StatusHTTPPublicURL;
    // An empty string means the message goes out without a link; a missing key gives the same
    // result.
    if (!settings->System.StatusHTTPEnable || base.empty()) {
        return {};
    }
    const std::optional<std::string> key = Key();
    if (!key) {
        return {};
    }
    while (base.ends_with('/')) {
        base.pop_back();
    }
    // The link lasts kLifetime from now, counted in whole seconds.
    const std::int64_t expires =
        SecondsNow() + std::chrono::duration_cast<std::chrono::seconds>(kLifetime).count();
    return base + std::string(kPathStart) + std::to_string(incident) + std::string(kPathEnd) +
           "?t=" + SignIncidentLink(*key, incident, recipient, expires);
}

StatusReply IncidentLinks::Answer(const LinkRequest& request) {
    const std::optional<std::int64_t> id = LinkedIncident(request.path);
    if (!id) {
        return Text(404, "No such incident.");
    }
    // The token first, so that a stranger learns nothing of the incidents.
    const std::optional<std::string> key = Key();
    const std::optional<std::string> recipient =
        key ? CheckIncidentLink(*key, request.token, *id, SecondsNow()) : std::nullopt;
    if (!recipient) {
        return Text(403, "This link is not valid, or no longer.");
    }
    // Only ongoing incidents answer; a resolved one gives 403 even with a valid token.
    const std::vector<Incident> ongoing = actions_.ongoing();
    const auto incident = std::find_if(ongoing.begin(), ongoing.end(),
                                       [&](const Incident& each) { return each.id == *id; });
    if (incident == ongoing.end()) {
        return Text(403,
                    "Incident " + std::to_string(*id) + " is resolved; its link no longer acts.");
    }
    if (!request.post) {
        return IncidentPage(*incident, request.token);
    }
    return Act(*id, *recipient, request.action);
}

StatusReply IncidentLinks::Act(std::int64_t id, const std::string& recipient,
                               const std::string& action) {
    const std::string title = "Incident " + std::to_string(id);
    // done stays empty when the owner loop did not run the action in time (503); false means the
    // action found the incident in that state already (409).
    std::optional<bool> done;
    if (action == "acknowledge") {
        done =
            OnOwner([this, id, recipient] { return actions_.acknowledge(id, recipient, "link"); });
    } else if (action == "resolve") {
        done = OnOwner([this, id, recipient] { return actions_.resolve(id, recipient, "link"); });
    } else {
        return Text(400, "Acknowledge or resolve?");
    }
    if (!done) {
        return Text(503, "The service is busy; try again.");
    }
    const bool acknowledge = action == "acknowledge";
    if (!*done) {
        return Html(409, title,
                    std::string("<p>It was ") + (acknowledge ? "acknowledged" : "resolved") +
                        " already.</p>\n");
    }
    return Html(200, title,
                std::string("<p>") + (acknowledge ? "Acknowledged" : "Resolved") + " by " +
                    Escaped(recipient) + " (link).</p>\n");
}

std::optional<bool> IncidentLinks::OnOwner(std::function<bool()> action) {
    // Runs the action on the owner loop and waits for its result. The shared Call lets the posted
    // task outlive this wait, and the weak pointer makes the task do nothing once alive_ has been
    // released.
    auto call = std::make_shared<Call>();
    {
        std::lock_guard lock(waitMutex_);
        if (waitsEnded_) {
            return std::nullopt;
        }
    }
    owner_.Post(
        [this, call, action = std::move(action), alive = std::weak_ptr<const bool>(alive_)] {
            if (alive.expired()) {
                return;
            }
            {
                std::lock_guard lock(waitMutex_);
                // abandoned and started change under waitMutex_. Either the task starts before the
                // waiter gives up, and the waiter then waits for its result, or it never runs, so
                // an action is not carried out after the caller was told the service is busy.
                if (call->abandoned) {
                    return;
                }
                call->started = true;
            }
            const bool result = action();
            {
                std::lock_guard lock(waitMutex_);
                call->result = result;
            }
            answered_.notify_all();
        });
    std::unique_lock lock(waitMutex_);
    // Waits up to kOwnerPatience; EndWaits cuts the wait short only for a task that has not
    // started.
    answered_.wait_for(lock, kOwnerPatience,
                       [&] { return call->result || (waitsEnded_ && !call->started); });
    if (!call->result && call->started) {
        // Begun, so it ends soon, and its outcome is what happened.
        answered_.wait(lock, [&] { return call->result.has_value(); });
    }
    // Marks the call so that a task still queued skips the action.
    if (!call->result) {
        call->abandoned = true;
    }
    return call->result;
}

// From here on, OnOwner returns none at once for new calls and wakes waiters whose task has not
// begun; an action that has begun is still waited for.
void IncidentLinks::EndWaits() {
    {
        std::lock_guard lock(waitMutex_);
        waitsEnded_ = true;
    }
    answered_.notify_all();
}

}  // namespace trevalon
