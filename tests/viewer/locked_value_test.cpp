// The shared values of the viewer behind a timed lock: while another thread holds the
// lock beyond the wait, a read gives nothing and a change is not made; otherwise both
// act.

#include "viewer/locked_value.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

struct Selection {
    std::string folder;
    int cameraNumber = 0;
};

// Holds the value's lock on a thread of its own until released.
class LockHolder {
public:
    explicit LockHolder(LockedValue<Selection>& value)
        : thread_([this, &value] {
              value.Update([this](Selection&) {
                  std::unique_lock lock(mutex_);
                  holding_ = true;
                  changed_.notify_all();
                  changed_.wait(lock, [this] { return released_; });
              });
          })
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return holding_; });
    }
    ~LockHolder()
    {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool holding_ = false;
    bool released_ = false;
    std::jthread thread_; // last: joined before the flags go
};

TEST(LockedValueTest, ReadsAndChangesWhenTheLockIsFree)
{
    LockedValue<Selection> value(50ms);
    EXPECT_TRUE(value.Update([](Selection& s) { s = {"/archive", 3}; }));
    const std::optional<Selection> read = value.Read();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->folder, "/archive");
    EXPECT_EQ(read->cameraNumber, 3);
}

TEST(LockedValueTest, AnExpiredWaitReadsNothingAndChangesNothing)
{
    LockedValue<Selection> value(50ms);
    ASSERT_TRUE(value.Update([](Selection& s) { s = {"/old", 1}; }));
    {
        LockHolder holder(value);
        EXPECT_FALSE(value.Read().has_value());
        bool called = false;
        EXPECT_FALSE(value.Update([&called](Selection& s) {
            called = true;
            s = {"/new", 2};
        }));
        EXPECT_FALSE(called);
    }
    const std::optional<Selection> read = value.Read();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->folder, "/old");
    EXPECT_EQ(read->cameraNumber, 1);
}

} // namespace
