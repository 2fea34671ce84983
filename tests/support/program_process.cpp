/*
 * Runs a built program as a child process against a test installation. The constructor writes a
 * registry.ini under a private XDG config folder that points at the installation's AppPath. Start
 * spawns the program with only that XDG_CONFIG_HOME in its environment, and optionally redirects
 * its stderr. The wait and stop methods reap the child and reset pid_ to -1, and the destructor
 * kills and reaps a child that is still running. Log, WaitForLog and ReceivingPort observe the
 * running program through its log files and the kernel's socket list.
 */
#include "tests/support/program_process.h"

#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/loopback_ports.h"

extern char** environ;

namespace trevalon::testing {

ProgramProcess::ProgramProcess(const TempInstallation& installation,
                               std::vector<std::string> command)
    : installation_(installation),
      command_(std::move(command)),
      xdgConfigHome_(installation.AppPath() + "/xdg") {
    std::filesystem::create_directories(xdgConfigHome_ + "/varnholt");
    WriteWholeFile(
        xdgConfigHome_ + "/varnholt/registry.ini",
        "[Software\\varnholt\\Trevalon\\Settings]\nAppPath=" + installation.AppPath() + "\n");
    installation.InstallDriverLibrary();
}

ProgramProcess::~ProgramProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void ProgramProcess::Start() {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // rfind with position 0 is a starts-with test, so every inherited XDG_CONFIG_HOME entry is
        // dropped and exactly one is added below.
        if (std::string_view(*entry).rfind("XDG_CONFIG_HOME=", 0) != 0) {
            environment.emplace_back(*entry);
        }
    }
    environment.push_back("XDG_CONFIG_HOME=" + xdgConfigHome_);
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (auto& argument : command_) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!standardErrorPath_.empty()) {
        // The file is truncated on each Start, so it only holds output from the latest run.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, standardErrorPath_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    const int spawned =
        posix_spawn(&pid_, argv.front(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + command_.front());
    }
}

int ProgramProcess::Terminate() {
    kill(pid_, SIGTERM);
    // Returns -2 when the program has not exited within 30 seconds; pid_ is then kept, so the
    // destructor still kills it.
    return WaitForExit(std::chrono::seconds(30));
}

void ProgramProcess::Kill() {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

int ProgramProcess::WaitForExit(std::chrono::seconds patience) {
    int status = 0;
    // Polls with WNOHANG every 50 ms; status is filled in by the call that reaps the child.
    const bool ended =
        Eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, patience);
    if (!ended) {
        return -2;
    }
    pid_ = -1;
    // A normal exit gives its exit code; death by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ProgramProcess::Log() const {
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(installation_.LogFolder())) {
        // Concatenates every file whose name begins with system_, in whatever order the directory
        // iteration yields.
        if (entry.path().filename().string().rfind("system_", 0) == 0) {
            text += ReadWholeFile(entry.path().string());
        }
    }
    return text;
}

bool ProgramProcess::WaitForLog(const std::string& text, std::chrono::seconds patience) const {
    // Rereads all the log files on each poll.
    return Eventually([&] { return Log().find(text) != std::string::npos; }, patience);
}

bool ProgramProcess::StartReceiving(std::chrono::seconds patience) {
    Start();
    return WaitForLog("[INFO] Trevalon starts.", patience);
}

std::uint16_t ProgramProcess::ReceivingPort(int type) const {
    const std::vector<std::uint16_t> ports = ReceivingPorts(pid_, type);
    // Returns 0 both when the program has no such port and when it has more than one, so a caller
    // never gets an ambiguous answer.
    return ports.size() == 1 ? ports.front() : 0;
}

}  // namespace trevalon::testing
