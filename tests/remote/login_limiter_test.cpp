// Password guessing on the remote view: five wrong logins within a minute shut the
// address out for fifteen minutes, said once in the log; other addresses go on.

#include "ostrevo/remote/login_limiter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Drives the limiter with a clock the tests move by hand: it reads the time through its first
// callback and hands log lines to the second, so minutes pass by adding to now. Both callbacks
// reach into the fixture, so now and log are declared ahead of limiter and outlive it.
class LoginLimiterTest : public ::testing::Test {
protected:
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point() + std::chrono::hours(1);
    std::vector<std::string> log;
    LoginLimiter limiter{[this] { return now; }, [this](const std::string& line) { log.push_back(line); }};
};

TEST_F(LoginLimiterTest, FiveFailuresInAMinuteShutTheAddressOutForAWhile)
{
    // Stops one failure short of the limit, so the next call is the one that shuts the address
    // out.
    for (int i = 0; i < LoginLimiter::kFailuresAllowed - 1; ++i)
        limiter.RecordFailure("192.0.2.7");
    EXPECT_FALSE(limiter.Refused("192.0.2.7"));
    EXPECT_TRUE(log.empty());
    limiter.RecordFailure("192.0.2.7");
    EXPECT_TRUE(limiter.Refused("192.0.2.7"));
    EXPECT_FALSE(limiter.Refused("192.0.2.8"));
    // Asking Refused about the shut-out address has added no second line.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("192.0.2.7"), std::string::npos);

    // One second before the end the address is still refused; at exactly kRefusedFor it is let in.
    now += LoginLimiter::kRefusedFor - std::chrono::seconds(1);
    EXPECT_TRUE(limiter.Refused("192.0.2.7"));
    now += std::chrono::seconds(1);
    EXPECT_FALSE(limiter.Refused("192.0.2.7"));
}

TEST_F(LoginLimiterTest, FailuresSpreadOverMoreThanAMinuteOrEndedByALoginAreForgiven)
{
    for (int i = 0; i < 3; ++i)
        limiter.RecordFailure("192.0.2.7");
    // Moving by exactly the window is enough for the first three failures to stop counting;
    // otherwise three and three would make six, over the limit of five.
    now += LoginLimiter::kFailureWindow;
    for (int i = 0; i < 3; ++i)
        limiter.RecordFailure("192.0.2.7");
    EXPECT_FALSE(limiter.Refused("192.0.2.7"));
    limiter.RecordSuccess("192.0.2.7");
    // Had the login not cleared the count, the three recent failures and these four would make
    // seven.
    for (int i = 0; i < LoginLimiter::kFailuresAllowed - 1; ++i)
        limiter.RecordFailure("192.0.2.7");
    EXPECT_FALSE(limiter.Refused("192.0.2.7"));
    EXPECT_TRUE(log.empty());
}

} // namespace
