/*
 * Sends one alarm as one SNMP trap through a shared agent. SendTrapOrder does the work under the
 * agent's lock: it reconfigures the agent's local end, ignoring failures there, then selects the
 * trap version and sends. Execute turns the outcome into the job's result text and detail, and
 * Fail builds the error detail.
 */
#include "engine/snmp/snmp_delivery_job.h"

#include <exception>
#include <utility>

namespace trevalon {
namespace {

constexpr const char* kSent = "Sent";
constexpr const char* kError = "Error";
constexpr const char* kSentDetail = "[SNMP Alarm Sent Succeed]";
constexpr const char* kErrorDetail = " SNMP Alarm Sent Error:";
constexpr const char* kBlanks = " \t\r\n";

// Strips blanks at both ends: "  timed out\r\n" gives "timed out", and a reason made only of
// blanks gives an empty string.
std::string TrimBlanks(const std::string& text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A set-up step whose failure does not stop the job: the trap then fails with the reason if
// the step mattered.
template <class Step>
void IgnoringFailure(Step&& step) {
    try {
        step();
    } catch (const std::exception&) {
    }
}

}  // namespace

void SendTrapOrder(SnmpTrapAgent& agent, const TrapOrder& order) {
    // The lock spans both set-up and send, so no other job can change the agent between them.
    const std::unique_lock<std::mutex> sequence = agent.Lock();
    IgnoringFailure([&] { agent.SetActive(false); });
    IgnoringFailure([&] { agent.SetLocalEngineId(order.localEngineId); });
    IgnoringFailure([&] { agent.SetLocalHost(order.localHost); });
    IgnoringFailure([&] { agent.SetLocalPort(order.localPort); });
    IgnoringFailure([&] { agent.SetActive(true); });
    const std::string trapPortSetting = "TrapPort=" + std::to_string(order.trapPort);
    // Community and enterprise are applied only when set and only for version 1, so empty ones
    // leave the agent's earlier values. Every version other than 1 and 2 takes the authenticated
    // version 3 path.
    if (order.version == 1) {
        agent.SelectVersion(1);
        agent.ApplySetting(trapPortSetting);
        if (!order.community.empty()) {
            agent.ApplySetting("TrapCommunity=" + order.community);
        }
        if (!order.enterprise.empty()) {
            agent.ApplySetting("TrapEnterprise=" + order.enterprise);
        }
        agent.TrapTo(order.destinationHost, order.trapOid);
    } else if (order.version == 2) {
        agent.SelectVersion(2);
        agent.ApplySetting(trapPortSetting);
        agent.TrapTo(order.destinationHost, order.trapOid);
    } else {
        agent.SelectVersion(3);
        agent.ApplySetting(trapPortSetting);
        agent.SecureTrapTo(order.destinationHost, order.trapOid, order.user, order.password);
    }
}

SnmpDeliveryJob::SnmpDeliveryJob(SnmpTrapAgent& agent, std::string destinationHost,
                                 std::int32_t localPort, std::int32_t trapPort, std::string trapOid,
                                 std::string localEngineId, std::string localHost,
                                 std::int32_t version, std::string user, std::string password,
                                 std::string community, std::string enterprise, std::int32_t retry)
    : DeliveryWorkItem(kSnmpFailureTitle, DeliveryKind::kAlarm),
      agent_(agent),
      order_{std::move(destinationHost),
             localPort,
             trapPort,
             std::move(trapOid),
             std::move(localEngineId),
             std::move(localHost),
             version,
             version == 3 ? std::move(user) : std::string(),
             version == 3 ? std::move(password) : std::string(),
             std::move(community),
             std::move(enterprise)},
      retry_(retry) {}

void SnmpDeliveryJob::Execute() {
    try {
        SendTrapOrder(agent_, order_);
        SetSucceeded(true);
        SetResultText(kSent);
        SetResultDetail(kSentDetail);
        Tell(DeliveryStep::kSent);
    } catch (const std::exception& error) {
        // Reports the send stage before Fail records the reason in the result.
        TellFailure(DeliveryStage::kSend, error.what());
        Fail(error.what());
    } catch (...) {
        // An exception not derived from std::exception carries no reason, which gives
        // "[<host>:<port> SNMP Alarm Sent Error:]".
        Fail({});
    }
}

void SnmpDeliveryJob::Fail(const std::string& reason) {
    SetSucceeded(false);
    SetResultText(kError);
    // The port shown is the local port, not the trap port: host "nms", local port 162 and reason "
    // timeout\n" give "[nms:162 SNMP Alarm Sent Error:timeout]".
    SetResultDetail("[" + order_.destinationHost + ":" + std::to_string(order_.localPort) +
                    kErrorDetail + TrimBlanks(reason) + "]");
}

}  // namespace trevalon
