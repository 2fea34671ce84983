#pragma once

// Three MariaDB servers on loopback joined into one Galera cluster, for tests of programs that
// share a clustered database: each node with its data folder, unix socket and ports, and an
// account with every right. Stopped and removed with the object.

#include <array>
#include <string>

#include <sys/types.h>

#include "engine/database/database_client.h"

namespace trevalon::testing {

class PrivateGaleraCluster {
  public:
    static constexpr int kNodes = 3;
    static constexpr const char* kUser = "trevalon_private";
    static constexpr const char* kPassword = "private-pw";

    // Whether mariadbd, the Galera library and rsync are installed, and the account `mysql` the
    // servers run as exists (its data transfer fails for a server running as root). Empty when
    // available, else what is missing.
    static std::string Missing();

    // Installs the first node's data, starts it as a new cluster, then the others, which take
    // its data over; then the account. Raises std::runtime_error.
    PrivateGaleraCluster();
    ~PrivateGaleraCluster();
    PrivateGaleraCluster(const PrivateGaleraCluster&) = delete;
    PrivateGaleraCluster& operator=(const PrivateGaleraCluster&) = delete;

    // Node `node` (0 to kNodes - 1) joins the cluster again and answers; or stops as for
    // maintenance; or ends at once as in a crash. Bounded; raise std::runtime_error.
    void StartNode(int node);
    void StopNode(int node);
    void KillNode(int node);

    // The account on node `node` with a database name.
    ConnectionParameters Parameters(int node, const std::string& database) const;
    // Runs SQL as root on node `node` through its socket; raises std::runtime_error on failure.
    void RunAsRoot(int node, const std::string& sql) const;

  private:
    struct Node {
        std::string folder;
        int port = 0;
        int groupPort = 0;
        int incrementalPort = 0;
        int transferPort = 0;
        pid_t pid = -1;
    };
    // Stops every node and removes the folder.
    void Remove();
    // Starts the node and waits until it has caught up with the cluster.
    void Launch(int node, bool newCluster);
    // The value of a status variable, read as root; empty when it cannot be read.
    std::string StatusAsRoot(int node, const std::string& variable) const;

    std::string folder_;
    std::array<Node, kNodes> nodes_;
};

}  // namespace trevalon::testing
