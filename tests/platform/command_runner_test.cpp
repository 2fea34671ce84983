#include "platform/command_runner.h"

#include <gtest/gtest.h>

namespace trevalon::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Real children: what ends in time keeps its exit code and output; what outlives its deadline,
// or leaves a child of its own holding the output, is killed with it long before it would end.
TEST(CommandRunner, KeepsWhatEndsInTimeAndKillsWhatDoesNot) {
    const struct {
        std::vector<std::string> argv;
        std::chrono::milliseconds limit;  // 0: no deadline
        int exitCode;
        std::string output;
        bool timedOut;
    } cases[] = {
        {{"sh", "-c", "echo out; echo err >&2; exit 3"}, 0ms, 3, "out\nerr", false},
        {{"sh", "-c", "echo out; echo err >&2; exit 3"}, 10000ms, 3, "out\nerr", false},
        {{"sh", "-c", "echo started; sleep 30"}, 300ms, -1, "started", true},
        {{"sh", "-c", "sleep 30 & echo parent"}, 300ms, -1, "parent", true},
        {{"/nonexistent/program"},
         300ms,
         -1,
         "/nonexistent/program: No such file or directory",
         false},
    };
    for (const auto& test : cases) {
        const Clock::time_point start = Clock::now();
        const CommandResult result =
            test.limit == 0ms ? RunCommand(test.argv) : RunCommand(test.argv, start + test.limit);
        EXPECT_EQ(result.exitCode, test.exitCode) << test.argv.back();
        EXPECT_EQ(result.output, test.output) << test.argv.back();
        EXPECT_EQ(result.timedOut, test.timedOut) << test.argv.back();
        EXPECT_LT(Clock::now() - start, 10s) << test.argv.back();
    }
}

}  // namespace
}  // namespace trevalon::platform
