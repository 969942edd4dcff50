#include "ostrevo/shell/camera_number_lock.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <vector>

TEST(CameraNumberLock, TakesTheLowestFreeNumber)
{
    TempDir dir;
    const std::string folder = dir.File("locks");
    std::vector<CameraNumberLock> held;
    for (int i = 0; i < 4; ++i) {
        auto lock = CameraNumberLock::Acquire(folder);
        ASSERT_TRUE(lock);
        EXPECT_EQ(lock->Number(), i + 1);
        held.push_back(std::move(*lock));
    }
    held.erase(held.begin() + 2); // copies 1, 2 and 4 still run
    auto next = CameraNumberLock::Acquire(folder);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->Number(), 3);
    EXPECT_EQ(StationWindowTitle(next->Number()), "Ostrevo 3   ");
    EXPECT_EQ(StationTrayTip(next->Number()), "Ostrevo 3");
}

TEST(CameraNumberLock, NoneFreeWhenAllHundredAreHeld)
{
    TempDir dir;
    const std::string folder = dir.File("locks");
    std::vector<CameraNumberLock> held;
    for (int i = 0; i < CameraNumberLock::kMaxCameras; ++i)
        held.push_back(std::move(*CameraNumberLock::Acquire(folder)));
    EXPECT_FALSE(CameraNumberLock::Acquire(folder));
}

TEST(CameraNumberLock, AnotherProcessSeesTheNumberTaken)
{
    TempDir dir;
    const std::string folder = dir.File("locks");
    auto mine = CameraNumberLock::Acquire(folder);
    ASSERT_TRUE(mine);
    const pid_t child = fork();
    if (child == 0) {
        auto theirs = CameraNumberLock::Acquire(folder);
        _exit(theirs ? theirs->Number() : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 2);
}
