/*
 * Sends real signals to the test process to check that TerminationSignals runs the first handler
 * for SIGTERM and SIGINT on a thread of its own, and the optional second handler for SIGHUP. Each
 * object lives in an inner scope so the counters are read only after it is destroyed.
 */
#include "platform/termination_signals.h"

#include <csignal>
#include <future>

#include <gtest/gtest.h>

namespace trevalon::platform {
namespace {

TEST(TerminationSignals, TermAndIntReachTheHandlerOnItsThread) {
    std::promise<std::thread::id> term;
    std::promise<void> interrupt;
    int calls = 0;
    {
        TerminationSignals signals([&] {
            // The first call, from SIGTERM, records its thread and the second, from SIGINT,
            // releases the wait below.
            if (++calls == 1) {
                term.set_value(std::this_thread::get_id());
            } else {
                interrupt.set_value();
            }
        });
        kill(getpid(), SIGTERM);
        auto termThread = term.get_future();
        ASSERT_EQ(termThread.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_NE(termThread.get(), std::this_thread::get_id());
        kill(getpid(), SIGINT);
        ASSERT_EQ(interrupt.get_future().wait_for(std::chrono::seconds(10)),
                  std::future_status::ready);
    }
    EXPECT_EQ(calls, 2);
}

TEST(TerminationSignals, HangUpReachesItsOwnHandler) {
    std::promise<void> hangUp;
    int terminations = 0;
    {
        TerminationSignals signals([&] { ++terminations; }, [&] { hangUp.set_value(); });
        kill(getpid(), SIGHUP);
        ASSERT_EQ(hangUp.get_future().wait_for(std::chrono::seconds(10)),
                  std::future_status::ready);
    }
    // SIGHUP goes only to the second handler, never to the termination one.
    EXPECT_EQ(terminations, 0);
}

}  // namespace
}  // namespace trevalon::platform
