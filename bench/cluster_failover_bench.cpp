// The failover time of two TrevalonService programs on a private Galera cluster of three nodes
// on loopback, with a lease of three seconds: the leading service is killed with SIGKILL ten
// times, at a random moment within a renewal period, and each time the clock runs from the kill
// until the lease table names the other service as holder of an unexpired lease, as read on the
// third node every 10 ms. The killed service is started again before the next round. Prints each
// time and the median.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <random>
#include <thread>
#include <vector>

#include "tests/support/cluster_services.h"

int main() {
    using namespace std::chrono_literals;
    using trevalon::testing::ClusterServices;
    constexpr int kKills = 10;
    if (const std::string missing = trevalon::testing::PrivateGaleraCluster::Missing();
        !missing.empty()) {
        std::cerr << "no Galera cluster: " << missing << "\n";
        return 1;
    }
    ClusterServices services(TREVALON_SERVICE_PROGRAM);
    for (int service = 0; service < ClusterServices::kServices; ++service) {
        if (!services.Start(service, 60s)) {
            std::cerr << "service " << service << " did not start\n";
            return 1;
        }
    }
    std::vector<double> seconds;
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> phase(0, 999);
    for (int kill = 0; kill < kKills; ++kill) {
        const int leader = services.AwaitLeader(30s);
        if (leader == -1) {
            std::cerr << "nobody leads\n";
            return 1;
        }
        // Not in step with the leader's renewals.
        std::this_thread::sleep_for(std::chrono::milliseconds(phase(random)));
        const auto killed = std::chrono::steady_clock::now();
        services.Kill(leader);
        while (services.Leader() != 1 - leader) {
            if (std::chrono::steady_clock::now() - killed > 30s) {
                std::cerr << "no failover within 30 s\n";
                return 1;
            }
            std::this_thread::sleep_for(10ms);
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - killed;
        seconds.push_back(took.count());
        std::cout << "kill " << kill + 1 << ": " << took.count() << " s\n";
        if (!services.Start(leader, 60s)) {
            std::cerr << "service " << leader << " did not start again\n";
            return 1;
        }
    }
    std::sort(seconds.begin(), seconds.end());
    std::cout << "median of " << kKills << ": " << (seconds[4] + seconds[5]) / 2 << " s (lease "
              << ClusterServices::kLeaseSeconds << " s)\n";
    return 0;
}
