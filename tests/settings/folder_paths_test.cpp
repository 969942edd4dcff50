// The paths the camera options accept: splitting a static file's path, the archive
// folder's one trailing "/", and making folders with their parents on disk.

#include "ostrevo/settings/folder_paths.h"

#include "support/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

// One path and its expected split; std::nullopt means the path is refused. The name ends up in the
// test's name, so it must be unique and made of letters, digits or underscores.
struct SplitCase {
    const char* name;
    const char* path;
    std::optional<SplitPath> expected;
};

class SplitFilePathTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitFilePathTest, GivesFolderAndFileOrNothing)
{
    EXPECT_EQ(SplitFilePath(GetParam().path), GetParam().expected);
}

// The split falls behind the last slash, which stays with the folder, and the part after it must
// contain a dot. So "/images.old/cam" is refused: its dot belongs to the folder. In the byte
// escapes, a hex digit directly after one would be read as part of it.
INSTANTIATE_TEST_SUITE_P(
    Paths, SplitFilePathTest,
    ::testing::Values(SplitCase{"FullPath", "/home/cam/images/cam.jpg", SplitPath{"/home/cam/images/", "cam.jpg"}},
                      SplitCase{"FileInRoot", "/cam.jpg", SplitPath{"/", "cam.jpg"}},
                      SplitCase{"AnyExtension", "/images/cam.png", SplitPath{"/images/", "cam.png"}},
                      SplitCase{"DotInFolderToo", "/images.old/cam.jpg", SplitPath{"/images.old/", "cam.jpg"}},
                      SplitCase{"MultibyteNames", "/bilder/kamera\xc3\xa4/\xc3\xbc.jpg",
                                SplitPath{"/bilder/kamera\xc3\xa4/", "\xc3\xbc.jpg"}},
                      SplitCase{"Empty", "", std::nullopt},
                      SplitCase{"EndsInSlash", "/images/", std::nullopt},
                      SplitCase{"NoSlash", "cam.jpg", std::nullopt},
                      SplitCase{"NoDot", "/images/cam", std::nullopt},
                      SplitCase{"LastDotBeforeLastSlash", "/images.old/cam", std::nullopt}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(WithOneTrailingSlash, StripsEveryTrailingSlashAndAddsOneToPathsLongerThanOneCharacter)
{
    // "/srv/arch///" is stripped to "/srv/arch" and gets one slash back. "ab" is long enough to
    // get one, "." is not, and a path of slashes alone ends as "/", never as an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"/srv/arch///", "/srv/arch/"}, {"/srv/arch", "/srv/arch/"}, {"/srv/arch/", "/srv/arch/"},
        {"///", "/"},                   {"ab", "ab/"},               {".", "."},
        {"/", "/"},                     {"", ""},
    };
    for (const auto& [typed, stored] : cases)
        EXPECT_EQ(WithOneTrailingSlash(typed), stored) << typed;
}

class CreateFolderPathTest : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(CreateFolderPathTest, MakesEveryMissingFolderWithItsParents)
{
    // Each path starts with a folder of its own, so no round finds its parents already made by the
    // one before. Doubled and trailing slashes must not count as folders without a name.
    for (const char* typed : {"/a/b/c", "/d//e///f/", "/g/h/"}) {
        const std::string path = dir.Path() + typed;
        EXPECT_TRUE(CreateFolderPath(path)) << typed;
        EXPECT_TRUE(std::filesystem::is_directory(path)) << typed;
    }
    // An existing folder is taken as it is.
    EXPECT_TRUE(CreateFolderPath(dir.Path()));
    EXPECT_TRUE(CreateFolderPath("/"));
}

TEST_F(CreateFolderPathTest, FoldersGetThePermissionsTheUmaskLeaves)
{
    // The umask belongs to the whole process, so it is changed for this one call and put back
    // before an assertion can leave the test.
    const mode_t old = ::umask(027);
    const bool created = CreateFolderPath(dir.File("outer/inner"));
    ::umask(old);
    ASSERT_TRUE(created);
    for (const char* folder : {"outer", "outer/inner"}) {
        struct stat status {};
        ASSERT_EQ(::stat(dir.File(folder).c_str(), &status), 0);
        // 0777 without the bits of 027 is 0750. The parent is held to the same mode as the folder
        // inside it; the mask drops the file type from st_mode.
        EXPECT_EQ(status.st_mode & 07777, 0750u) << folder;
    }
}

TEST_F(CreateFolderPathTest, FailsWhereAFileStandsInPlaceOfAFolder)
{
    const std::string file = dir.File("plain.txt");
    std::ofstream(file) << "not a folder";
    // Tries the file as the folder itself, with a trailing slash, and as a parent one and two
    // levels up. The check after the loop shows that it was not replaced.
    for (const std::string& path : {file, file + "/", file + "/below", file + "/below/deeper/"})
        EXPECT_FALSE(CreateFolderPath(path)) << path;
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

TEST_F(CreateFolderPathTest, EmptyPathFails)
{
    EXPECT_FALSE(CreateFolderPath(""));
}

TEST_F(CreateFolderPathTest, FolderThatCannotBeMadeFails)
{
    if (::geteuid() == 0) {
        // Root writes through permission bits; a folder under /proc cannot be made by anyone.
        EXPECT_FALSE(CreateFolderPath("/proc/ostrevo-options-test/archive"));
        return;
    }
    const std::string closed = dir.File("closed");
    std::filesystem::create_directory(closed);
    // Without the write bit the folder can be listed and entered, but nothing can be made in it.
    std::filesystem::permissions(closed, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(CreateFolderPath(closed + "/a/b"));
    // Gives the permissions back before the temporary directory goes. The check above is an
    // EXPECT, so this line is reached even when it fails.
    std::filesystem::permissions(closed, std::filesystem::perms::owner_all);
}

} // namespace
