#pragma once

// Starting, stopping and killing a mariadbd of the tests' own, shared by the private server and
// the private cluster.

#include <string>
#include <vector>

#include <sys/types.h>

namespace trevalon::testing {

// Starts /usr/sbin/mariadbd with `arguments` (after the program's name), its early output to
// `outputPath`, and waits until `socketPath` exists and `port` answers: the socket proves that
// this server, not another process on the port, answers. Raises std::runtime_error, naming
// `errorLog`, when it ends or does not answer in time.
pid_t StartMariadbd(const std::vector<std::string>& arguments, const std::string& outputPath,
                    const std::string& socketPath, int port, const std::string& errorLog);
// SIGTERM, as a server stopping for maintenance, and waits until it has; bounded, then killed
// and std::runtime_error raised.
void StopMariadbd(pid_t pid);
// SIGKILL, as a crash; waits until it is gone and removes the socket it left behind, so that
// the next start is not taken as answering before it does.
void KillMariadbd(pid_t pid, const std::string& socketPath);
// Runs a shell command; raises std::runtime_error when it fails.
void RunCommand(const std::string& command);
// `text` in single quotes for the shell.
std::string ShellQuoted(const std::string& text);

}  // namespace trevalon::testing
