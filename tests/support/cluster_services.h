#pragma once

// Two TrevalonService programs as child processes, each on its own node of a private Galera
// cluster with the cluster on, so that one can be killed as in a crash: for the tests of what
// the pair does and for the failover figure.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/database/database_client.h"
#include "tests/support/private_galera_cluster.h"
#include "tests/support/program_process.h"
#include "tests/support/temp_installation.h"

namespace trevalon::testing {

class ClusterServices {
  public:
    static constexpr int kServices = 2;
    static constexpr int kLeaseSeconds = 3;

    // Starts the cluster and makes the system database with its tables; the services are not
    // started yet. `program`: the built TrevalonService. Raises std::runtime_error.
    explicit ClusterServices(std::string program);
    ~ClusterServices();
    ClusterServices(const ClusterServices&) = delete;
    ClusterServices& operator=(const ClusterServices&) = delete;

    // On the third node, which no service uses and no test stops: its reads wait until it has
    // applied what the others wrote before.
    DatabaseConnection& Database() { return database_; }

    // Starts service `service` (0 or 1) on node `service` and waits until it receives.
    bool Start(int service, std::chrono::seconds patience);
    // Ends it at once, as kill -9 does.
    void Kill(int service);
    ProgramProcess& Service(int service) { return *services_[service]; }
    // The port it receives UDP on.
    std::uint16_t Port(int service) const;
    // The service whose node holds the lease now, as the table says; -1 for none.
    int Leader();
    // Waits until a service leads, other than `not` when given; the leader or -1.
    int AwaitLeader(std::chrono::seconds patience, int not_ = -1);

  private:
    std::string program_;
    PrivateGaleraCluster cluster_;
    std::array<TempInstallation, kServices> installations_;
    std::array<std::unique_ptr<ProgramProcess>, kServices> services_;
    DatabaseConnection database_;
};

}  // namespace trevalon::testing
