/*
 * Builds a three-node Galera cluster of mariadbd processes running as the mysql account under one
 * temporary folder. The constructor gives each node a folder and four ports, installs data only
 * for node 0, and starts node 0 as a new cluster. The other nodes then copy node 0's data when
 * they join. Launch starts one node and polls wsrep_ready through StatusAsRoot until the node has
 * caught up. StopNode, KillNode and Remove clear a node's pid before ending it, and Remove runs
 * from the destructor and after a failed construction.
 */
#include "tests/support/private_galera_cluster.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/loopback_ports.h"
#include "tests/support/mariadb_process.h"

namespace trevalon::testing {
namespace {

constexpr std::chrono::seconds kPatience{60};
constexpr const char* kGaleraLibrary = "/usr/lib/galera/libgalera_smm.so";

std::string Loopback(int port) {
    return "127.0.0.1:" + std::to_string(port);
}

}  // namespace

std::string PrivateGaleraCluster::Missing() {
    // Returns the first file in this list that is absent, so only one missing item is reported at
    // a time.
    for (const char* file : {"/usr/sbin/mariadbd", "/usr/bin/mariadb-install-db",
                             "/usr/bin/mariadb", kGaleraLibrary, "/usr/bin/rsync"}) {
        if (!std::filesystem::exists(file)) {
            return std::string(file) + " is not installed (packages galera-4, rsync)";
        }
    }
    // The cluster needs root to chown the folder to mysql, and it needs the mysql account to
    // exist.
    if (::getpwnam("mysql") == nullptr || ::geteuid() != 0) {
        return "the servers run as the account mysql, which needs root and that account";
    }
    return {};
}

PrivateGaleraCluster::PrivateGaleraCluster() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "trevalon-galera-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("private galera cluster: no temporary folder");
    }
    folder_ = pattern;
    // Four ports per node, taken in one call so all are distinct. Node n uses ports[4n] to
    // ports[4n+3] as client, group, incremental-transfer and full-transfer ports, so node index 1
    // gets ports[4] to ports[7] and folder n2.
    const std::vector<std::uint16_t> ports = FreeLoopbackPorts(SOCK_STREAM, 4 * kNodes);
    for (int n = 0; n < kNodes; ++n) {
        Node& node = nodes_[static_cast<std::size_t>(n)];
        node.folder = folder_ + "/n" + std::to_string(n + 1);
        node.port = ports[static_cast<std::size_t>(4 * n)];
        node.groupPort = ports[static_cast<std::size_t>(4 * n + 1)];
        node.incrementalPort = ports[static_cast<std::size_t>(4 * n + 2)];
        node.transferPort = ports[static_cast<std::size_t>(4 * n + 3)];
        std::filesystem::create_directories(node.folder + "/data");
        std::filesystem::create_directories(node.folder + "/tmp");
    }
    // Nodes started before a failure must not outlive the object that was never made.
    try {
        // The servers run as mysql, which must reach every folder.
        RunCommand("chown -R mysql:mysql " + ShellQuoted(folder_) + " && chmod 755 " +
                   ShellQuoted(folder_));
        // The others' data comes from the first node when they join.
        RunCommand(
            "mariadb-install-db --no-defaults --user=mysql "
            "--auth-root-authentication-method=socket --skip-test-db "
            "--innodb-log-file-size=16M --datadir=" +
            ShellQuoted(nodes_[0].folder + "/data") +
            " --tmpdir=" + ShellQuoted(nodes_[0].folder + "/tmp") + " >" +
            ShellQuoted(folder_ + "/install.log") + " 2>&1");
        // Only node 0 bootstraps; the others join it one at a time, each after the previous one
        // reports ready.
        Launch(0, true);
        for (int n = 1; n < kNodes; ++n) {
            Launch(n, false);
        }
        RunAsRoot(0, "CREATE USER '" + std::string(kUser) + "'@'127.0.0.1' IDENTIFIED BY '" +
                         std::string(kPassword) + "'; GRANT ALL ON *.* TO '" + std::string(kUser) +
                         "'@'127.0.0.1';");
        // Each node applies what the first one did a moment later: a causal read waits for it.
        for (int n = 1; n < kNodes; ++n) {
            // wsrep_sync_wait = 1 makes this read wait until the node has applied earlier cluster
            // writes, so the account exists on every node before the constructor returns.
            RunAsRoot(n,
                      "SET SESSION wsrep_sync_wait = 1; SELECT 1 FROM mysql.global_priv LIMIT 0;");
        }
    } catch (...) {
        // Stops any nodes already started and deletes the folder before rethrowing.
        Remove();
        throw;
    }
}

PrivateGaleraCluster::~PrivateGaleraCluster() {
    Remove();
}

void PrivateGaleraCluster::Remove() {
    // The last one first: a node that leaves a cluster of one keeps nothing waiting.
    for (int n = kNodes - 1; n >= 0; --n) {
        try {
            StopNode(n);
        } catch (const std::exception&) {
            // Killed instead; the folder goes all the same.
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void PrivateGaleraCluster::Launch(int n, bool newCluster) {
    Node& node = nodes_[static_cast<std::size_t>(n)];
    // A node that already has a pid is left alone, so StartNode on a running node does nothing.
    if (node.pid > 0) {
        return;
    }
    std::string members;
    for (const Node& member : nodes_) {
        members += (members.empty() ? "" : ",") + Loopback(member.groupPort);
    }
    const std::string& d = node.folder;
    std::vector<std::string> arguments = {
        "--no-defaults",
        "--user=mysql",
        "--datadir=" + d + "/data",
        "--tmpdir=" + d + "/tmp",
        "--socket=" + d + "/socket",
        "--pid-file=" + d + "/pid",
        "--log-error=" + d + "/error.log",
        "--port=" + std::to_string(node.port),
        "--bind-address=127.0.0.1",
        "--skip-name-resolve",
        "--innodb-buffer-pool-size=32M",
        "--innodb-log-file-size=16M",
        "--binlog-format=ROW",
        "--innodb-autoinc-lock-mode=2",
        // The programs' sessions read "UTF8" as utf8mb4; the nodes that apply their tables'
        // definitions must too, or the copies differ and the cluster breaks up.
        "--old-mode=",
        "--wsrep-on=ON",
        std::string("--wsrep-provider=") + kGaleraLibrary,
        "--wsrep-cluster-name=trevalon_test",
        "--wsrep-cluster-address=gcomm://" + members,
        "--wsrep-node-address=127.0.0.1",
        "--wsrep-node-name=n" + std::to_string(n + 1),
        "--wsrep-provider-options=gmcast.listen_addr=tcp://" + Loopback(node.groupPort) +
            ";ist.recv_addr=" + Loopback(node.incrementalPort) +
            ";evs.suspect_timeout=PT3S;evs.inactive_timeout=PT5S",
        "--wsrep-sst-receive-address=" + Loopback(node.transferPort),
        "--wsrep-sst-method=rsync",
    };
    if (newCluster) {
        arguments.push_back("--wsrep-new-cluster");
    }
    // node.pid is set before the readiness wait, so if the wait throws, Remove or StopNode still
    // ends this process.
    node.pid =
        StartMariadbd(arguments, d + "/output.log", d + "/socket", node.port, d + "/error.log");
    // A joining node answers before it has caught up with the others, and refuses statements
    // until then.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // An empty result, for example while the server cannot yet be queried, also keeps the loop
    // waiting.
    while (StatusAsRoot(n, "wsrep_ready") != "ON") {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("private galera cluster: node " + std::to_string(n + 1) +
                                     " does not catch up, see " + d + "/error.log");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

std::string PrivateGaleraCluster::StatusAsRoot(int node, const std::string& variable) const {
    const std::string command =
        "mariadb --no-defaults -uroot -N -B --socket=" +
        ShellQuoted(nodes_[static_cast<std::size_t>(node)].folder + "/socket") + " -e " +
        ShellQuoted("SHOW STATUS LIKE '" + variable + "'") + " 2>/dev/null";
    // -N drops the column header, -B gives tab-separated output, and stderr is discarded, so a
    // failed query yields empty text.
    FILE* output = ::popen(command.c_str(), "r");
    if (output == nullptr) {
        return {};
    }
    std::string text;
    std::array<char, 256> buffer{};
    // fgets reads up to 255 characters at a time, and the chunks are appended, so longer output is
    // reassembled whole.
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), output) != nullptr) {
        text += buffer.data();
    }
    ::pclose(output);
    // "name<TAB>value<LF>".
    const std::size_t tab = text.find('\t');
    const std::size_t end = text.find('\n');
    // For "wsrep_ready\tON\n", tab is 11 and end is 14, so substr(12, 2) gives "ON". With no tab
    // the result is empty; with no newline it is everything after the tab.
    return tab == std::string::npos || end < tab ? std::string()
                                                 : text.substr(tab + 1, end - tab - 1);
}

void PrivateGaleraCluster::StartNode(int node) {
    // The node rejoins as a member, never with --wsrep-new-cluster.
    Launch(node, false);
}

void PrivateGaleraCluster::StopNode(int n) {
    Node& node = nodes_[static_cast<std::size_t>(n)];
    if (node.pid <= 0) {
        return;
    }
    const pid_t pid = node.pid;
    // Clearing pid first means the node counts as stopped even when StopMariadbd throws after
    // killing it.
    node.pid = -1;
    StopMariadbd(pid);
}

void PrivateGaleraCluster::KillNode(int n) {
    Node& node = nodes_[static_cast<std::size_t>(n)];
    if (node.pid <= 0) {
        return;
    }
    const pid_t pid = node.pid;
    node.pid = -1;
    KillMariadbd(pid, node.folder + "/socket");
}

ConnectionParameters PrivateGaleraCluster::Parameters(int node, const std::string& database) const {
    return ConnectionParameters{"127.0.0.1",
                                std::to_string(nodes_[static_cast<std::size_t>(node)].port), kUser,
                                kPassword, database};
}

void PrivateGaleraCluster::RunAsRoot(int node, const std::string& sql) const {
    // Connects as root through the node's socket. The data was installed with socket
    // authentication, and these tests run as root.
    RunCommand("mariadb --no-defaults -uroot --socket=" +
               ShellQuoted(nodes_[static_cast<std::size_t>(node)].folder + "/socket") + " -e " +
               ShellQuoted(sql));
}

}  // namespace trevalon::testing
