/*
 * Sets up the two-service fixture on a private Galera cluster. The constructor prepares both
 * installations and loads the database driver into the test process. It then creates the system
 * database and its tables through node 0 and opens the reading connection on node 2. Start writes
 * each service's configuration for its own node and launches it, and Kill ends a service and
 * empties its slot. Leader and AwaitLeader read the lease table to tell which service leads; Port
 * and Service need a service that was started and not killed since.
 */
#include "tests/support/cluster_services.h"

#include <stdexcept>

#include <sys/socket.h>

#include "engine/configuration/configuration_schema.h"

namespace trevalon::testing {
namespace {

constexpr const char* kDatabase = "trevalon";

// Service 0 is "node-1" and service 1 is "node-2"; Start writes this name, and Leader matches the
// lease holder against it.
std::string NodeName(int service) {
    return "node-" + std::to_string(service + 1);
}

}  // namespace

ClusterServices::ClusterServices(std::string program) : program_(std::move(program)) {
    installations_[0].InstallDriverLibrary();
    installations_[1].InstallDriverLibrary();
    // Loaded once into the test process, for the setup connection and for database_.
    if (!LoadDatabaseLibrary(installations_[0].DllFolder() + "libmariadb.so.3")) {
        throw std::runtime_error("cannot load the database library");
    }
    // The database is created as root; the tables then go in over an ordinary connection to the
    // same node.
    cluster_.RunAsRoot(0, "CREATE DATABASE " + std::string(kDatabase) + " CHARACTER SET utf8mb4");
    DatabaseConnection setup;
    setup.Connect(cluster_.Parameters(0, kDatabase));
    for (const TableSchema& table : SchemaTables(kDatabase)) {
        for (const std::string& statement : table.statements) {
            setup.Execute(statement);
        }
    }
    database_.Connect(cluster_.Parameters(2, kDatabase));
    database_.Execute("SET SESSION wsrep_sync_wait = 1");
}

// Terminates only services still running; a killed service has an empty slot and is skipped.
ClusterServices::~ClusterServices() {
    for (std::unique_ptr<ProgramProcess>& service : services_) {
        if (service) {
            service->Terminate();
        }
    }
}

// Service i uses node i's account, with SysLogPort 0, the cluster on and a lease of kLeaseSeconds.
// The new process replaces whatever the slot held.
bool ClusterServices::Start(int service, std::chrono::seconds patience) {
    const ConnectionParameters account = cluster_.Parameters(service, kDatabase);
    WriteWholeFile(
        installations_[service].ConfFolder() + "SysInit.ini",
        "[System]\nSysLogPort=0\nSysLogMessageIPType=1\nClusterEnable=1\n"
        "ClusterNodeName=" +
            NodeName(service) + "\nClusterLeaseSeconds=" + std::to_string(kLeaseSeconds) +
            "\n[Database]\nHost=" + account.hostName + "\nPort=" + account.port +
            "\nDBUsername=" + account.userName + "\nDBPassword=" + account.password + "\n");
    services_[service] =
        std::make_unique<ProgramProcess>(installations_[service], std::vector{program_});
    return services_[service]->StartReceiving(patience);
}

// The slot is reset after the kill so the destructor does not terminate it again. Port and Service
// must not be called for this slot until Start runs again.
void ClusterServices::Kill(int service) {
    services_[service]->Kill();
    services_[service].reset();
}

std::uint16_t ClusterServices::Port(int service) const {
    return services_[service]->ReceivingPort(SOCK_DGRAM);
}

int ClusterServices::Leader() {
    // Only an unexpired lease counts. The loop runs only when exactly one such row exists, so zero
    // rows, several rows, or a holder matching no node name all give -1.
    const QueryResult holder =
        database_.Query("SELECT holder FROM cluster_lease WHERE expires > NOW(6)");
    for (int service = 0; service < kServices && holder.RowCount() == 1; ++service) {
        if (holder.Text(0, "holder") == NodeName(service)) {
            return service;
        }
    }
    return -1;
}

// The result of Eventually is not used; the last leader read decides. A timeout while no service
// leads, or while the leader equals not_, returns -1.
int ClusterServices::AwaitLeader(std::chrono::seconds patience, int not_) {
    int leader = -1;
    Eventually(
        [&] {
            leader = Leader();
            return leader != -1 && leader != not_;
        },
        patience);
    return leader != not_ ? leader : -1;
}

}  // namespace trevalon::testing
