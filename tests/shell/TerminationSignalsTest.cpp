#include "shell/CVTerminationSignals.h"

#include "tests/support/TestHelpers.h"

#include <csignal>

#include <gtest/gtest.h>

TEST(TerminationSignalsTest, TheSessionsEndQuitsOnTheEventLoop)
{
    int quits = 0;
    {
        CVTerminationSignals signals([&] { ++quits; });
        ASSERT_TRUE(signals.isInstalled());
        std::raise(SIGTERM);
        // The handler only notes the signal; the quit runs on the event loop.
        EXPECT_EQ(quits, 0);
        EXPECT_TRUE(test::runUntil([&] { return quits == 1; }));
        // The default handling is back after the first signal.
        struct sigaction current = {};
        sigaction(SIGTERM, nullptr, &current);
        EXPECT_EQ(current.sa_handler, SIG_DFL);
    }
    // A second watcher can be made once the first is gone.
    CVTerminationSignals again([&] { ++quits; });
    EXPECT_TRUE(again.isInstalled());
}
