/*
 * Tests SnmpDeliveryJob against a local TrapReceiver: each test builds jobs from a Rule, calls
 * Execute, then checks Succeeded, ResultText and ResultDetail along with the lines the receiver
 * logged. The SnmpTrapAgent passed to the jobs of one test keeps state from job to job: its local
 * port, engine ID and version, and the community and enterprise an earlier version 1 job left in
 * it. Failures read "[host:localPort SNMP Alarm Sent Error:reason]", naming the job's local port
 * rather than the trap port, and they cover bind errors, unknown OIDs, out-of-range ports and
 * versions that lack a user name.
 */
#include "engine/snmp/snmp_delivery_job.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "tests/engine/snmp/trap_receiver.h"

namespace trevalon {
namespace {

using testing::FreeLoopbackUdpPort;
using testing::TrapReceiver;
using testing::TrapUser;

const std::string kEngineId = "0x80001F8804747265";
// Registered with the receiver in the version 3 tests; it accepts only traps authenticated with
// this user and password.
const TrapUser kOperator{kEngineId, "operator", "trap-secret"};

// The rule's trap settings of one job.
struct Rule {
    // Used as the job's SNMP version; the tests also pass 0 and 4.
    int version = 1;
    std::string trapOid;
    std::string community;
    std::string enterprise;
    std::string user;
    std::string password;
};

// Leaves user and password empty, for version 1 and 2 rules.
Rule CommunityRule(int version, std::string trapOid, std::string community = "",
                   std::string enterprise = "") {
    return Rule{version, std::move(trapOid), std::move(community), std::move(enterprise), "", ""};
}

// Leaves community and enterprise empty, for version 3 rules.
Rule UserRule(int version, std::string trapOid, std::string user, std::string password) {
    return Rule{version, std::move(trapOid), "", "", std::move(user), std::move(password)};
}

// A job for the "SNMP" method on loopback: trap port = the receiver, local port = `localPort`.
SnmpDeliveryJob Job(SnmpTrapAgent& agent, const TrapReceiver& receiver, int localPort,
                    const Rule& rule) {
    // The receiver's port is the trap port, and the rule supplies version, OID and credentials.
    return SnmpDeliveryJob(agent, "127.0.0.1", localPort, receiver.Port(), rule.trapOid, kEngineId,
                           "127.0.0.1", rule.version, rule.user, rule.password, rule.community,
                           rule.enterprise, 3);
}

// The prefix the receiver logs for a trap sent from the given local port.
std::string From(int localPort) {
    return "peer=UDP: [127.0.0.1]:" + std::to_string(localPort) + "->";
}

// A sent job must report all three results at once, including the fixed success detail.
void ExpectSent(const SnmpDeliveryJob& job) {
    EXPECT_TRUE(job.Succeeded()) << job.ResultDetail();
    EXPECT_EQ(job.ResultText(), "Sent");
    EXPECT_EQ(job.ResultDetail(), "[SNMP Alarm Sent Succeed]");
}

TEST(SnmpDeliveryJobTest, VersionOneJobSendsTheRulesCommunityAndEnterpriseFromTheLocalPort) {
    TrapReceiver receiver;
    SnmpTrapAgent agent;
    // A port free when picked, so the agent can bind it as its local address.
    const int localPort = FreeLoopbackUdpPort();
    SnmpDeliveryJob job =
        Job(agent, receiver, localPort, CommunityRule(1, "6.42", "ops", "1.3.6.1.4.1.9999.5"));
    // Trap OID "6.42" goes out as generic=6, specific=.42, as the expected line shows.
    job.Execute();
    ExpectSent(job);
    receiver.WaitForLineWith({"V1 " + From(localPort),
                              "agent=127.0.0.1 enterprise=.1.3.6.1.4.1.9999.5 generic=6 "
                              "specific=.42 security=TRAP, SNMP v1, community ops"});
    // After the job, the agent holds the job's port and engine ID and stays active.
    EXPECT_EQ(agent.LocalPort(), localPort);
    EXPECT_EQ(agent.LocalEngineId(), kEngineId);
    EXPECT_TRUE(agent.Active());
}

TEST(SnmpDeliveryJobTest, LaterJobsKeepWhatEarlierJobsLeftInTheAgent) {
    TrapReceiver receiver;
    SnmpTrapAgent agent;
    const int localPort = FreeLoopbackUdpPort();
    SnmpDeliveryJob first =
        Job(agent, receiver, localPort, CommunityRule(1, "6.1", "north", "1.3.6.1.4.1.9999.8"));
    first.Execute();
    ExpectSent(first);

    // Version 1 with neither community nor enterprise: the held ones go out.
    SnmpDeliveryJob second = Job(agent, receiver, localPort, CommunityRule(1, "6.2", "", ""));
    second.Execute();
    ExpectSent(second);
    receiver.WaitForLineWith(
        {"enterprise=.1.3.6.1.4.1.9999.8 generic=6 specific=.2 security=TRAP, SNMP v1, "
         "community north"});

    // Version 2 hands over no community of its own, even when the rule has one.
    SnmpDeliveryJob third = Job(agent, receiver, localPort,
                                CommunityRule(2, "1.3.6.1.4.1.9999.0.3", "south", "1.3.6.1.4.1.1"));
    third.Execute();
    ExpectSent(third);
    receiver.WaitForLineWith(
        {"SNMP v2c, community north", ".1.3.6.1.6.3.1.1.4.1.0 = OID: .1.3.6.1.4.1.9999.0.3"});
    // The agent's version follows the latest job, here 2.
    EXPECT_EQ(agent.Version(), 2);
}

TEST(SnmpDeliveryJobTest, VersionThreeJobIsAcceptedForTheRulesUserAndRefusedWithAWrongPassword) {
    TrapReceiver receiver({kOperator});
    SnmpTrapAgent agent;
    const int localPort = FreeLoopbackUdpPort();
    SnmpDeliveryJob wrong = Job(agent, receiver, localPort,
                                UserRule(3, "1.3.6.1.4.1.9999.3.1", "operator", "not-the-secret"));
    wrong.Execute();
    // The trap left; only the receiver can tell the password was wrong.
    ExpectSent(wrong);
    // The receiver logs the refusal under the rule's user name.
    receiver.WaitForLineWith({"Authentication failed for operator"});

    SnmpDeliveryJob right = Job(agent, receiver, localPort,
                                UserRule(3, "1.3.6.1.4.1.9999.3.2", "operator", "trap-secret"));
    right.Execute();
    ExpectSent(right);
    receiver.WaitForLineWith({"V2 " + From(localPort), "SNMP v3, user operator",
                              ".1.3.6.1.6.3.1.1.4.1.0 = OID: .1.3.6.1.4.1.9999.3.2"});
    // The refused trap's OID appears in no logged line, so it was not taken as a received trap.
    for (const std::string& line : receiver.Lines()) {
        EXPECT_EQ(line.find(".1.3.6.1.4.1.9999.3.1"), std::string::npos) << line;
    }
}

TEST(SnmpDeliveryJobTest, VersionsZeroAndFourAreVersionThreeWithoutUserOrPassword) {
    TrapReceiver receiver({kOperator});
    SnmpTrapAgent agent;
    const int localPort = FreeLoopbackUdpPort();
    // Both versions end as version 3, and although the rule names "operator" the error reports no
    // user name, so these versions pass no user or password on.
    for (const int version : {0, 4}) {
        SnmpDeliveryJob job =
            Job(agent, receiver, localPort,
                UserRule(version, "1.3.6.1.4.1.9999.3.9", "operator", "trap-secret"));
        job.Execute();
        EXPECT_FALSE(job.Succeeded());
        EXPECT_EQ(job.ResultText(), "Error");
        EXPECT_EQ(job.ResultDetail(), "[127.0.0.1:" + std::to_string(localPort) +
                                          " SNMP Alarm Sent Error:No SNMPv3 user name]");
        // The agent is left at version 3 even though the job failed.
        EXPECT_EQ(agent.Version(), 3);
    }
}

TEST(SnmpDeliveryJobTest, FailureDetailNamesTheHostAndTheLocalPortNotTheTrapPort) {
    SnmpTrapAgent agent;
    // Whether or not port 161 can be bound here, the bad OID keeps anything from being sent.
    SnmpDeliveryJob job(agent, "192.0.2.5", 161, 1162, "no.such.oid", "", "127.0.0.1", 2, "", "",
                        "public", "", 0);
    job.Execute();
    // The unknown OID fails the job whether or not the bind works, so the detail format is checked
    // without a receiver.
    EXPECT_FALSE(job.Succeeded());
    EXPECT_EQ(job.ResultText(), "Error");
    const std::string prefix = "[192.0.2.5:161 SNMP Alarm Sent Error:";
    // The reason must follow the colon with no space and the detail must close with "]".
    ASSERT_GT(job.ResultDetail().size(), prefix.size());
    EXPECT_EQ(job.ResultDetail().substr(0, prefix.size()), prefix);
    EXPECT_NE(job.ResultDetail()[prefix.size()], ' ');
    EXPECT_EQ(job.ResultDetail().back(), ']');
}

TEST(SnmpDeliveryJobTest, UnusableLocalPortDoesNotStopTheJobButEndsItWithTheReason) {
    TrapReceiver receiver;
    SnmpTrapAgent agent;
    // The receiver's own port is taken, so the agent cannot bind it.
    const int busyPort = receiver.Port();
    // The receiver already holds this port, so the agent's bind fails.
    SnmpDeliveryJob job = Job(agent, receiver, busyPort, CommunityRule(2, "1.3.6.1.4.1.9999.0.1"));
    job.Execute();
    EXPECT_FALSE(job.Succeeded());
    // The bind failure text, with the address and port, becomes the reason in the detail.
    EXPECT_EQ(job.ResultDetail(),
              "[127.0.0.1:" + std::to_string(busyPort) +
                  " SNMP Alarm Sent Error:SNMP agent not active: Cannot use local address "
                  "127.0.0.1:" +
                  std::to_string(busyPort) + ": Address already in use]");
    // The version is stored before the bind fails.
    EXPECT_EQ(agent.Version(), 2);

    const int freePort = FreeLoopbackUdpPort();
    // The same agent binds a free port for the next job, so the failed bind does not block later
    // jobs.
    SnmpDeliveryJob next = Job(agent, receiver, freePort, CommunityRule(2, "1.3.6.1.4.1.9999.0.2"));
    next.Execute();
    ExpectSent(next);
    receiver.WaitForLineWith({"V2 " + From(freePort), "OID: .1.3.6.1.4.1.9999.0.2"});
}

TEST(SnmpDeliveryJobTest, SettingsTheAgentRefusesEndTheJobAsError) {
    TrapReceiver receiver;
    SnmpTrapAgent agent;
    const int localPort = FreeLoopbackUdpPort();
    // "enterprise" is not a known OID name, so the job ends with the agent's lookup error as its
    // reason.
    SnmpDeliveryJob badEnterprise =
        Job(agent, receiver, localPort, CommunityRule(1, "6.1", "ops", "enterprise"));
    badEnterprise.Execute();
    EXPECT_EQ(badEnterprise.ResultText(), "Error");
    EXPECT_EQ(badEnterprise.ResultDetail(),
              "[127.0.0.1:" + std::to_string(localPort) +
                  " SNMP Alarm Sent Error:Bad enterprise OID \"enterprise\": Unknown Object "
                  "Identifier (Sub-id not found: (top) -> enterprise)]");

    // A trap port of -1 lies outside 0 to 65535; the detail still names the local port.
    SnmpDeliveryJob badTrapPort(agent, "127.0.0.1", localPort, -1, "1.3.6.1.4.1.9999.0.1", "",
                                "127.0.0.1", 2, "", "", "", "", 0);
    badTrapPort.Execute();
    EXPECT_EQ(badTrapPort.ResultDetail(),
              "[127.0.0.1:" + std::to_string(localPort) +
                  " SNMP Alarm Sent Error:Bad trap port \"-1\": 0 to 65535 expected]");
}

}  // namespace
}  // namespace trevalon
