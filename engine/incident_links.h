#pragma once

// The incidents' acknowledgement links: made for the pages of new incidents, and answered on the
// status endpoint with a page of the incident that acknowledges or resolves it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/incident.h"
#include "engine/status/status_http_server.h"
#include "foundation/engine_settings.h"
#include "foundation/owner_loop.h"

namespace trevalon {

// What a link may do to the incidents; each runs on the owner thread but `ongoing`.
struct IncidentActions {
    std::function<std::vector<Incident>()> ongoing;
    // Each gives whether it changed the incident: by whom, and how ("link").
    std::function<bool(std::int64_t, const std::string&, const std::string&)> acknowledge;
    std::function<bool(std::int64_t, const std::string&, const std::string&)> resolve;
};

// The key's file in the installation's conf folder.
inline constexpr const char* kIncidentLinkKeyFile = "incident-link.key";

class IncidentLinks {
  public:
    // How long a link acts after its page went out.
    static constexpr std::chrono::hours kLifetime{7 * 24};
    // How long an action waits for the owner thread to begin it.
    static constexpr std::chrono::seconds kOwnerPatience{10};

    IncidentLinks(OwnerLoop& owner, IncidentActions actions, const PublishedSettings& settings);
    IncidentLinks(const IncidentLinks&) = delete;
    IncidentLinks& operator=(const IncidentLinks&) = delete;

    // Any thread: the link that acknowledges `incident`, signed for `recipient`, acting for
    // kLifetime from now; empty while the endpoint is off or has no public URL, or when the key
    // can be neither read nor made (logged once).
    std::string LinkFor(std::int64_t incident, const std::string& recipient);
    // On the endpoint's threads. A GET shows the incident and changes nothing, so that the
    // previews chat programs fetch act on nothing; a POST acknowledges or resolves it.
    StatusReply Answer(const LinkRequest& request);
    // Any thread: actions waiting for the owner thread give up, and later ones do not wait. Before
    // the owner thread stops the endpoint, whose threads would otherwise wait for it in vain.
    void EndWaits();

  private:
    // One action handed to the owner thread; under waitMutex_.
    struct Call {
        bool started = false;
        bool abandoned = false;
        std::optional<bool> result;
    };

    std::optional<std::string> Key();
    // The incident methods reach the pipeline, which the owner thread makes: they run there.
    // The action's outcome; none when it did not begin within kOwnerPatience or the waits ended.
    std::optional<bool> OnOwner(std::function<bool()> action);
    StatusReply Act(std::int64_t id, const std::string& recipient, const std::string& action);

    OwnerLoop& owner_;
    IncidentActions actions_;
    const PublishedSettings& settings_;
    std::mutex keyMutex_;
    std::optional<std::string> key_;
    bool keyMissing_ = false;
    std::mutex waitMutex_;
    std::condition_variable answered_;
    bool waitsEnded_ = false;
    // Tasks posted to the owner loop act only while the links exist.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace trevalon
