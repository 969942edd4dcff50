/*
 * Checks how running copies of the station share out camera numbers through a lock folder. Acquire
 * gives the lowest free number, which stays taken for as long as the returned object lives. The
 * tests therefore keep the locks in a vector, free one by erasing it, and fork a child to see the
 * number taken across processes. The folder tests pair FolderProblem, which gives the reason, with
 * Acquire, which must then return nothing.
 */
#include "ostrevo/shell/camera_number_lock.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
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
        // Moving the lock into the vector carries the number along; left in the local variable, it
        // would be free again at the end of this pass.
        held.push_back(std::move(*lock));
    }
    // The erase moves the lock of number 4 over that of number 3, so move assignment has to give
    // up the old number and keep the new one.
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
    // With numbers 1 to kMaxCameras held, the result is empty instead of a number above the limit.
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
        // The exit status carries the child's number back, with 0 for none. _exit skips
        // destructors and exit handlers, so the child does not clean up the temporary folder or
        // finish the test run it inherited from the parent.
        _exit(theirs ? theirs->Number() : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The parent still holds 1, so the child must get 2.
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

namespace {

struct LockFolderCase {
    const char* name;
    // Makes the folder at path as the case needs it; false when this machine cannot.
    std::function<bool(const std::string& path, const TempDir& dir)> make;
    const char* problem;
    // Lets the test framework print the case by its name when it describes the parameter.
    friend void PrintTo(const LockFolderCase& folderCase, std::ostream* out) { *out << folderCase.name; }
};

class CameraNumberLockFolder : public ::testing::TestWithParam<LockFolderCase> {};

} // namespace

TEST_P(CameraNumberLockFolder, AFolderThatCannotBeUsedIsNamedWithItsReason)
{
    TempDir dir;
    const std::string path = dir.File("locks");
    if (!GetParam().make(path, dir))
        GTEST_SKIP() << "this case needs a user that can hand a folder to another user";
    EXPECT_EQ(CameraNumberLock::FolderProblem(path), GetParam().problem);
    EXPECT_FALSE(CameraNumberLock::Acquire(path));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CameraNumberLockFolder,
    ::testing::Values(
        LockFolderCase{"Symlink",
                       [](const std::string& path, const TempDir& dir) {
                           // The link points to a real folder, so the link itself is the only
                           // thing to object to.
                           std::filesystem::create_directory(dir.File("elsewhere"));
                           std::filesystem::create_directory_symlink(dir.File("elsewhere"), path);
                           return true;
                       },
                       "it is a symbolic link"},
        LockFolderCase{"PlainFile",
                       [](const std::string& path, const TempDir&) {
                           std::ofstream(path) << "x";
                           return true;
                       },
                       "it is not a folder"},
        LockFolderCase{"OpenToOthers",
                       [](const std::string& path, const TempDir&) {
                           std::filesystem::create_directory(path);
                           std::filesystem::permissions(path, std::filesystem::perms::all);
                           return true;
                       },
                       "other users can write to it"},
        LockFolderCase{"AnotherUsers",
                       [](const std::string& path, const TempDir&) {
                           std::filesystem::create_directory(path);
                           // Handing a folder to another user needs root. For other users the
                           // first test is false, chown is not called and the case is skipped.
                           return geteuid() == 0 && chown(path.c_str(), 65534, 65534) == 0;
                       },
                       "it belongs to another user"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CameraNumberLock, AMissingParentFolderCannotBeCreated)
{
    TempDir dir;
    // One missing folder is created, as the other tests show, but not a chain of them. The text in
    // the brackets depends on the system, so only the start of the message is compared.
    const std::string problem = CameraNumberLock::FolderProblem(dir.File("no-such-runtime/ostrevo"));
    EXPECT_EQ(problem.rfind("it cannot be created (", 0), 0u) << problem;
    EXPECT_FALSE(CameraNumberLock::Acquire(dir.File("no-such-runtime/ostrevo")));
}
