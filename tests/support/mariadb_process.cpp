/*
 * Runs a mariadbd child for the test servers. StartMariadbd forks and execs it, then polls until
 * its unix socket file exists and its TCP port accepts a connection, and fails if the child exits
 * first or 60 seconds pass. StopMariadbd and KillMariadbd end it with SIGTERM or SIGKILL and reap
 * it, so no zombie is left behind. ShellQuoted and RunCommand build and run the shell commands
 * that install data folders and send SQL.
 */
#include "tests/support/mariadb_process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/loopback_ports.h"

namespace trevalon::testing {
namespace {

constexpr std::chrono::seconds kPatience{60};

bool PortAnswers(int port) {
    const int fd = ConnectLoopback(static_cast<std::uint16_t>(port));
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

}  // namespace

// Each embedded quote becomes '\'' (close, escaped quote, reopen), so it's turns into 'it'\''s'
// and the shell reads it back unchanged.
std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

void RunCommand(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("private database server: failed: " + command);
    }
}

pid_t StartMariadbd(const std::vector<std::string>& arguments, const std::string& outputPath,
                    const std::string& socketPath, int port, const std::string& errorLog) {
    // argv points into the strings of `all`, so `all` must stay alive and unchanged until execv.
    std::vector<std::string> all = {"/usr/sbin/mariadbd"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // The child may not allocate: another thread may have held the allocator's lock at the fork.
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("private database server: fork failed");
    }
    if (pid == 0) {
        // What it says before its error log is open goes to that log's folder too.
        const int output =
            ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        ::dup2(output, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!std::filesystem::exists(socketPath) || !PortAnswers(port)) {
        int status = 0;
        // With WNOHANG, waitpid returns pid only once the child has ended, including after a
        // failed execv and _exit(127).
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            throw std::runtime_error("private database server: mariadbd ended at start, see " +
                                     errorLog);
        }
        // On timeout the child is killed and reaped before the exception, so no process outlives a
        // failed start.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            throw std::runtime_error("private database server: mariadbd does not answer, see " +
                                     errorLog);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return pid;
}

void StopMariadbd(pid_t pid) {
    ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    int status = 0;
    // Polls every 20 ms; past the deadline it kills and reaps the process, then throws.
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            throw std::runtime_error("private database server: mariadbd did not stop in time");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void KillMariadbd(pid_t pid, const std::string& socketPath) {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::error_code ignored;
    std::filesystem::remove(socketPath, ignored);
}

}  // namespace trevalon::testing
