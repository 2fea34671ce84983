/*
 * Gives each test its own mariadbd, running as root on a temporary folder. One data folder is
 * installed once as a template, and every server copies it instead of installing again. The
 * constructor makes the folder, takes a port, copies the template, starts the server and creates
 * the test account. Start, Stop and Kill are idempotent and track the child in pid_, and the
 * destructor stops the server and deletes the folder.
 */
#include "tests/support/private_database_server.h"

#include <filesystem>
#include <stdexcept>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/loopback_ports.h"
#include "tests/support/mariadb_process.h"

namespace trevalon::testing {
namespace {

// A freshly installed data folder, made once per build: each server starts on a copy, which
// takes a blink where an install takes seconds. Servers that share /tmp for their temporary
// tables now and then fail to install, so each names a folder of its own for them.
void InstallTemplateOnce(const std::string& temporaryFolder) {
    // A mysql subfolder inside the template marks a finished install; one that is missing means
    // none is finished yet.
    const std::string folder = TREVALON_PRIVATE_DATABASE_TEMPLATE;
    if (std::filesystem::exists(folder + "/mysql")) {
        return;
    }
    // Installed beside it and renamed, whole or not at all; when another test's came first,
    // either will do.
    const std::string staging = folder + "." + std::to_string(::getpid());
    RunCommand(
        "mariadb-install-db --no-defaults --user=root --auth-root-authentication-method=normal "
        "--skip-test-db --innodb-log-file-size=16M --datadir=" +
        ShellQuoted(staging) + " --tmpdir=" + ShellQuoted(temporaryFolder) + " >" +
        ShellQuoted(staging + ".log") + " 2>&1");
    std::error_code ignored;
    // Renaming onto an existing non-empty folder fails, and the error is ignored, so the first
    // finished install wins. remove_all then discards the loser's staging copy and does nothing
    // after a successful rename.
    std::filesystem::rename(staging, folder, ignored);
    std::filesystem::remove_all(staging, ignored);
    std::filesystem::remove(staging + ".log", ignored);
}

}  // namespace

bool PrivateDatabaseServer::Available() {
    return std::filesystem::exists("/usr/bin/mariadb-install-db") &&
           std::filesystem::exists("/usr/sbin/mariadbd") &&
           std::filesystem::exists("/usr/bin/mariadb");
}

PrivateDatabaseServer::PrivateDatabaseServer() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "trevalon-private-db-XXXXXX").string();
    // mkdtemp replaces XXXXXX in place, so pattern then holds the path it created.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("private database server: no temporary folder");
    }
    folder_ = pattern;
    // Made before the install because InstallTemplateOnce passes this folder to mariadb-install-db
    // as its tmpdir.
    std::filesystem::create_directory(folder_ + "/tmp");
    port_ = FreeLoopbackPorts(SOCK_STREAM, 1).front();
    InstallTemplateOnce(folder_ + "/tmp");
    std::filesystem::copy(TREVALON_PRIVATE_DATABASE_TEMPLATE, folder_ + "/data",
                          std::filesystem::copy_options::recursive);
    Start();
    RunAsRoot("CREATE USER '" + std::string(kUser) + "'@'127.0.0.1' IDENTIFIED BY '" +
              std::string(kPassword) +
              "';"
              " GRANT ALL ON *.* TO '" +
              std::string(kUser) + "'@'127.0.0.1';");
}

PrivateDatabaseServer::~PrivateDatabaseServer() {
    try {
        // Stop throws only after StopMariadbd has already killed and reaped the process.
        Stop();
    } catch (const std::exception&) {
        // Killed instead; the folder goes all the same.
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void PrivateDatabaseServer::Start() {
    // A positive pid_ means a server is already running, so a second Start does nothing.
    if (pid_ > 0) {
        return;
    }
    pid_ = StartMariadbd(
        {
            "--no-defaults",
            "--user=root",
            "--datadir=" + folder_ + "/data",
            "--tmpdir=" + folder_ + "/tmp",
            "--socket=" + folder_ + "/socket",
            "--pid-file=" + folder_ + "/pid",
            "--log-error=" + folder_ + "/error.log",
            "--port=" + std::to_string(port_),
            "--bind-address=127.0.0.1",
            "--skip-name-resolve",
            "--skip-log-bin",
            "--innodb-buffer-pool-size=32M",
            "--innodb-log-file-size=16M",
        },
        folder_ + "/output.log", folder_ + "/socket", port_, folder_ + "/error.log");
}

void PrivateDatabaseServer::Stop() {
    if (pid_ <= 0) {
        return;
    }
    const pid_t pid = pid_;
    // pid_ is cleared before the call, so the object counts as stopped even when StopMariadbd
    // throws.
    pid_ = -1;
    StopMariadbd(pid);
}

void PrivateDatabaseServer::Kill() {
    if (pid_ <= 0) {
        return;
    }
    const pid_t pid = pid_;
    pid_ = -1;
    KillMariadbd(pid, folder_ + "/socket");
}

ConnectionParameters PrivateDatabaseServer::Parameters(const std::string& database) const {
    return ConnectionParameters{Host(), Port(), kUser, kPassword, database};
}

std::string PrivateDatabaseServer::SettingsSection(const std::string& user,
                                                   const std::string& password) const {
    return "[Database]\nHost=" + Host() + "\nPort=" + Port() + "\nDBUsername=" + user +
           "\nDBPassword=" + password + "\n";
}

void PrivateDatabaseServer::RunAsRoot(const std::string& sql) const {
    // Goes through the socket rather than the TCP port. The SQL is shell-quoted as a whole, so
    // quotes inside it reach mariadb intact.
    RunCommand("mariadb --no-defaults -uroot --socket=" + ShellQuoted(folder_ + "/socket") +
               " -e " + ShellQuoted(sql));
}

}  // namespace trevalon::testing
