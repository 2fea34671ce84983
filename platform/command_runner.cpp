#include "platform/command_runner.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/errno_text.h"

extern char** environ;

namespace trevalon::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds for poll until `deadline`: -1 for none, 0 once it has passed.
int PollTimeout(Clock::time_point deadline) {
    if (deadline == Clock::time_point::max()) {
        return -1;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
}

// Reads the output until the program has ended and closed it; false when `deadline` came first.
// Without a process descriptor the end of the output stands for the end of the program.
bool ReadUntilEnd(int output, int process, Clock::time_point deadline, std::string& text) {
    bool outputOpen = true;
    bool running = process >= 0;
    while (outputOpen || running) {
        const int timeout = PollTimeout(deadline);
        if (timeout == 0) {
            return false;
        }
        pollfd watched[2] = {{outputOpen ? output : -1, POLLIN, 0},
                             {running ? process : -1, POLLIN, 0}};
        const int ready = poll(watched, 2, timeout);
        if (ready < 0 && errno != EINTR) {
            // Nothing more can be waited for: the program is ended as at its deadline.
            return false;
        }
        if (ready <= 0) {
            continue;
        }
        if (watched[0].revents != 0) {
            char buffer[1024];
            const ssize_t count = read(output, buffer, sizeof buffer);
            if (count > 0) {
                text.append(buffer, static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                outputOpen = false;
            }
        }
        if (watched[1].revents != 0) {
            running = false;
        }
    }
    return true;
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argv, Clock::time_point deadline) {
    CommandResult result;
    if (argv.empty()) {
        return result;
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.output = ErrnoText(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // A group of its own, so that a time-out ends what the program started too; and none of the
    // signals the calling thread blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);

    std::vector<char*> arguments;
    for (const auto& argument : argv) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);

    pid_t child = -1;
    const int spawnError =
        posix_spawnp(&child, arguments[0], &actions, &attributes, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(pipeFds[1]);
    if (spawnError != 0) {
        close(pipeFds[0]);
        result.output = argv[0] + ": " + ErrnoText(spawnError);
        return result;
    }
    const int process = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    result.timedOut = !ReadUntilEnd(pipeFds[0], process, deadline, result.output);
    if (result.timedOut) {
        kill(-child, SIGKILL);
    }
    if (process >= 0) {
        close(process);
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = !result.timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    while (!result.output.empty() &&
           (result.output.back() == '\n' || result.output.back() == '\r')) {
        result.output.pop_back();
    }
    return result;
}

}  // namespace trevalon::platform
