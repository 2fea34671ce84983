#pragma once

// Running another program and taking its output.

#include <chrono>
#include <string>
#include <vector>

namespace trevalon::platform {

struct CommandResult {
    int exitCode = -1;   // -1 when the program could not be run or was killed
    std::string output;  // standard output and standard error together
    bool timedOut = false;
};

// Runs a program (looked up in PATH) with its arguments and waits for it to end. A program
// still running, or still holding its output open, at `deadline` is killed together with what
// it started and reaped; the result then says it timed out and keeps the output read so far.
CommandResult RunCommand(
    const std::vector<std::string>& argv,
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

}  // namespace trevalon::platform
