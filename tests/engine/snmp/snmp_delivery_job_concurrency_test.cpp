/*
 * Runs twenty SNMP delivery jobs at once through one shared SnmpTrapAgent and checks that the trap
 * receiver logs each job's trap with that job's own local port, OID, community, enterprise or
 * user. Plans are built first so the version 3 users can be registered when the receiver is
 * created. Each round then gives fresh loopback ports to the jobs still pending, runs them on
 * threads that join at the end of their block, and keeps for another round only the jobs whose
 * local port was already in use. There are at most three rounds, after which every job must have
 * been sent and logged.
 */
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>

#include <gtest/gtest.h>

#include "engine/snmp/snmp_delivery_job.h"
#include "tests/engine/snmp/trap_receiver.h"
#include "tests/support/loopback_ports.h"

namespace trevalon {
namespace {

using testing::TrapReceiver;
using testing::TrapUser;

// With versions cycling 1, 2, 3 by job % 3, jobs 0 to 19 give seven version 1 jobs, seven version
// 2 jobs and six version 3 jobs.
constexpr int kJobs = 20;
const std::string kEngineId = "0x80001F880474726576";

std::string Index(int job) {
    return std::to_string(job);
}

// Job i: version 1, 2 or 3 by i % 3, a local port of its own, and settings nobody else has.
struct JobPlan {
    int version = 0;
    int localPort = 0;
    std::string trapOid;
    std::string community;
    std::string enterprise;
    std::string user;
    std::string password;
};

JobPlan Plan(int job, int localPort) {
    JobPlan plan;
    // Examples: job 5 gives 5 % 3 + 1 = 3, and job 6 gives 1.
    plan.version = job % 3 + 1;
    plan.localPort = localPort;
    if (plan.version == 1) {
        // The receiver shows the part after "6." as the specific code, so job 9 is expected as
        // specific=.9.
        plan.trapOid = "6." + Index(job);
        plan.community = "community-" + Index(job);
        plan.enterprise = "1.3.6.1.4.1.9999.1." + Index(job);
    } else {
        // The version and the job are both in the OID, so job 4 sends 1.3.6.1.4.1.9999.2.4 and no
        // two jobs share one.
        plan.trapOid = "1.3.6.1.4.1.9999." + Index(plan.version) + "." + Index(job);
        plan.user = "user-" + Index(job);
        plan.password = "password-" + Index(job);
    }
    return plan;
}

// What the receiver prints for the job's trap: everything that must have come from this job.
std::vector<std::string> ExpectedLine(const JobPlan& plan) {
    // Uses the port the retry loop wrote into the plan, not the 0 the plan starts with, so the
    // job's own socket is matched.
    const std::string from = "peer=UDP: [127.0.0.1]:" + std::to_string(plan.localPort) + "->";
    if (plan.version == 1) {
        // substr(2) drops the "6." prefix, leaving the specific code the receiver prints.
        return {"V1 " + from, "enterprise=." + plan.enterprise + " generic=6 specific=." +
                                  plan.trapOid.substr(2) + " security=TRAP, SNMP v1, community " +
                                  plan.community};
    }
    // The receiver prints the trap OID as the value of the snmpTrapOID.0 varbind, each OID with a
    // leading dot.
    const std::string oid = ".1.3.6.1.6.3.1.1.4.1.0 = OID: ." + plan.trapOid;
    if (plan.version == 2) {
        // Version 2 plans carry no community, so only the text up to "community " is matched.
        return {"V2 " + from, "SNMP v2c, community ", oid};
    }
    return {"V2 " + from, "SNMP v3, user " + plan.user + ", context", oid};
}

// The receiver's port is the trap destination, and the plan supplies the local port, version and
// credentials.
std::unique_ptr<SnmpDeliveryJob> Job(SnmpTrapAgent& agent, const JobPlan& plan, int receiverPort) {
    return std::make_unique<SnmpDeliveryJob>(
        agent, "127.0.0.1", plan.localPort, receiverPort, plan.trapOid, kEngineId, "127.0.0.1",
        plan.version, plan.user, plan.password, plan.community, plan.enterprise, 0);
}

// Only a failure whose detail names the address in use counts as a lost port; any other failure is
// not retried and surfaces in the checks.
bool LocalPortTaken(const SnmpDeliveryJob& job) {
    return !job.Succeeded() &&
           job.ResultDetail().find("Address already in use") != std::string::npos;
}

TEST(SnmpDeliveryJobConcurrencyTest, TwentyConcurrentJobsEachArriveWithTheirOwnSettings) {
    std::vector<JobPlan> plans;
    std::vector<TrapUser> users;
    // Only version 3 plans add a user, because only they authenticate with one.
    for (int job = 0; job < kJobs; ++job) {
        plans.push_back(Plan(job, 0));
        if (plans.back().version == 3) {
            users.push_back({kEngineId, plans.back().user, plans.back().password});
        }
    }
    // The receiver holds its port before the jobs' ports are picked, so they cannot meet.
    TrapReceiver receiver(users);
    // Every job sends through this single agent, which is what the test puts under concurrent use.
    SnmpTrapAgent agent;

    // jobs is indexed like plans; pending holds the indexes still to run, starting as 0 to 19.
    std::vector<std::unique_ptr<SnmpDeliveryJob>> jobs(plans.size());
    std::vector<std::size_t> pending(plans.size());
    std::iota(pending.begin(), pending.end(), 0);
    // A local port another process took between the pick and the bind is picked again.
    for (int round = 0; round < 3 && !pending.empty(); ++round) {
        // One port per pending job, taken fresh each round.
        const std::vector<std::uint16_t> ports =
            testing::FreeLoopbackPorts(SOCK_DGRAM, static_cast<int>(pending.size()));
        for (std::size_t index = 0; index < pending.size(); ++index) {
            JobPlan& plan = plans[pending[index]];
            plan.localPort = ports[index];
            jobs[pending[index]] = Job(agent, plan, receiver.Port());
        }
        {
            // A jthread joins in its destructor, so all of this round's jobs have finished before
            // their results are read below.
            std::vector<std::jthread> workers;
            for (const std::size_t job : pending) {
                // Each thread touches only its own slot, and the vector is not resized while the
                // threads run.
                workers.emplace_back([&jobs, job] { jobs[job]->Execute(); });
            }
        }
        // Keeps only the jobs that lost their port; all others, failed or sent, leave the retry.
        std::erase_if(pending, [&jobs](std::size_t job) { return !LocalPortTaken(*jobs[job]); });
    }

    for (std::size_t job = 0; job < jobs.size(); ++job) {
        // Retried jobs are checked like the rest, by their latest attempt.
        EXPECT_TRUE(jobs[job]->Succeeded()) << job << ": " << jobs[job]->ResultDetail();
        EXPECT_EQ(jobs[job]->ResultText(), "Sent") << job;
        receiver.WaitForLineWith(ExpectedLine(plans[job]));
    }
    // Credentials crossing between concurrent version 3 jobs would show up here as a refused trap.
    for (const std::string& line : receiver.Lines()) {
        EXPECT_EQ(line.find("Authentication failed"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace trevalon
