/*
 * Checks that the TCP and TLS receivers' connection caps, together with every other descriptor the
 * settings need, fit the process's open-file limit. When they do not, it scales both caps down in
 * proportion. FitConnectionsToDescriptorLimit first asks the platform to raise the limit to the
 * full need. It then hands whatever limit it got to FitConnectionsToLimit, which edits the
 * settings in place.
 */
#include "foundation/descriptor_budget.h"

#include <algorithm>

#include "platform/descriptor_limit.h"

namespace trevalon {
namespace {

constexpr std::uint64_t kFixedDescriptors = 64;

std::uint64_t Connections(const EngineSettings& settings) {
    return static_cast<std::uint64_t>(settings.System.SysLogTCPMaxConnections) +
           static_cast<std::uint64_t>(settings.System.SysLogTLSMaxConnections);
}

}  // namespace

std::uint64_t DescriptorsBesideConnections(const EngineSettings& settings) {
    return kFixedDescriptors + static_cast<std::uint64_t>(settings.Alarming.NoConcurrentAlarm) +
           static_cast<std::uint64_t>(settings.DbBackup.Connections);
}

std::optional<std::string> FitConnectionsToLimit(EngineSettings& settings, std::uint64_t limit) {
    const std::uint64_t beside = DescriptorsBesideConnections(settings);
    const std::uint64_t wanted = Connections(settings);
    if (beside + wanted <= limit) {
        return std::nullopt;
    }
    // When the other descriptors alone use up the limit, room is 0 and both caps fall to their
    // floor of 1.
    const std::uint64_t room = limit > beside ? limit - beside : 0;
    int& tcp = settings.System.SysLogTCPMaxConnections;
    int& tls = settings.System.SysLogTLSMaxConnections;
    const int oldTcp = tcp;
    const int oldTls = tls;
    // With the defaults, beside is 64 + 500 + 8 = 572. Under a limit of 1572, room is 1000, and
    // caps of 1000 and 1000 each become 1000 * 1000 / 2000 = 500. Rounding down keeps their sum
    // within room unless the floor of 1 lifts one.
    tcp = static_cast<int>(
        std::max<std::uint64_t>(1, room * static_cast<std::uint64_t>(tcp) / wanted));
    tls = static_cast<int>(
        std::max<std::uint64_t>(1, room * static_cast<std::uint64_t>(tls) / wanted));
    return "The process may open only " + std::to_string(limit) +
           " files: SysLogTCPMaxConnections is lowered from " + std::to_string(oldTcp) + " to " +
           std::to_string(tcp) + " and SysLogTLSMaxConnections from " + std::to_string(oldTls) +
           " to " + std::to_string(tls) + ".";
}

std::optional<std::string> FitConnectionsToDescriptorLimit(EngineSettings& settings) {
    const std::uint64_t wanted = DescriptorsBesideConnections(settings) + Connections(settings);
    return FitConnectionsToLimit(settings, platform::RaiseOpenFileLimit(wanted));
}

}  // namespace trevalon
