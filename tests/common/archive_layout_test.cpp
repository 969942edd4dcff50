/*
 * Checks how archived pictures are named, matched to a camera and slot, sorted and listed. A name
 * is built from time, counter, camera and slot, and its tail, such as -Cam1A.jpg, is what ties a
 * file to its camera again. The naming, matching and ordering tests work on plain strings, while
 * the listing tests write files into a temporary folder of their own. One of them changes the
 * working folder of the whole process and has to put it back.
 */
#include "common/archive_layout.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

// The stream is a temporary, closed at the end of the statement, so the file has its full size
// when a listing reads it.
void WriteFile(const std::string& path, size_t sizeBytes)
{
    std::ofstream(path, std::ios::binary) << std::string(sizeBytes, 'x');
}

} // namespace

TEST(ArchiveLayout, FileNameJoinsTimeCounterCameraAndSlot)
{
    // A slash is added even after a folder that ends in one. Time and counter are joined without a
    // separator, so counter 0 just adds a 0 to the time, and slots count from 0: 0 is A, 7 is H.
    EXPECT_EQ(ArchiveFileName("/c/Camera1A/", 1734188645u, 0, 1, 0), "/c/Camera1A//17341886450-Cam1A.jpg");
    EXPECT_EQ(ArchiveFileName("/c/x", 1734188645u, 12, 100, 7), "/c/x/173418864512-Cam100H.jpg");
    EXPECT_EQ(ArchivePattern("/c/Camera3B/", 3, 'B'), "/c/Camera3B//*-Cam3B.jpg");
}

// The dash before Cam belongs to the match, so a bare Cam1A.jpg fails while an empty time part
// passes.
TEST(ArchiveLayout, MatchingIgnoresCaseAndKeepsCamerasApart)
{
    struct Case {
        const char* name;
        bool matches;
    };
    for (const Case& c : {Case{"17341886450-Cam1A.jpg", true}, Case{"17341886450-CAM1a.JPG", true},
                          Case{"-Cam1A.jpg", true}, Case{"17341886450-Cam11A.jpg", false},
                          Case{"17341886450-Cam1B.jpg", false}, Case{"Cam1A.jpg", false},
                          Case{"17341886450-Cam1A.jpeg", false}}) {
        EXPECT_EQ(MatchesArchiveFile(c.name, 1, 'A'), c.matches) << c.name;
    }
}

// Names compare as text. After the shared 17341886451, '-' sorts before '0', which puts counter 1
// before 10; and 10 comes before 2 because '1' sorts before '2'.
TEST(ArchiveLayout, ListingOrderPutsCounterTenBetweenOneAndTwo)
{
    std::vector<std::string> names = {"17341886452-Cam1A.jpg", "173418864510-Cam1A.jpg", "17341886451-Cam1A.jpg",
                                      "17341886450-Cam1A.jpg"};
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return ArchiveNameLess(a, b); });
    EXPECT_EQ(names, (std::vector<std::string>{"17341886450-Cam1A.jpg", "17341886451-Cam1A.jpg",
                                               "173418864510-Cam1A.jpg", "17341886452-Cam1A.jpg"}));
    EXPECT_TRUE(ArchiveNameLess("a-cam1A.jpg", "B-cam1A.jpg"));
    // Names differing just in case are equal, so neither is less; std::sort needs this
    // consistency.
    EXPECT_FALSE(ArchiveNameLess("A", "a"));
    EXPECT_FALSE(ArchiveNameLess("a", "A"));
}

TEST(ArchiveLayout, ListingSkipsFoldersAndOtherCamerasAndSorts)
{
    TempDir dir;
    WriteFile(dir.File("17341886451-Cam1A.jpg"), 20);
    WriteFile(dir.File("17341886450-Cam1A.jpg"), 10);
    WriteFile(dir.File("17341886450-Cam11A.jpg"), 30);
    WriteFile(dir.File("Cam1A.jpg"), 40);
    // Its name matches and would sort first, so a listed folder would show at once.
    std::filesystem::create_directory(dir.File("17341886449-Cam1A.jpg"));

    EXPECT_EQ(ListArchiveNames(dir.Path(), 1, 'A'),
              (std::vector<std::string>{"17341886450-Cam1A.jpg", "17341886451-Cam1A.jpg"}));
    const auto entries = ListArchiveEntries(dir.Path() + "/", 1, 'A');
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "17341886450-Cam1A.jpg");
    EXPECT_EQ(entries[0].sizeBytes, 10);
    EXPECT_EQ(entries[1].sizeBytes, 20);
    EXPECT_EQ(ListArchiveNames(dir.Path(), 11, 'A'), (std::vector<std::string>{"17341886450-Cam11A.jpg"}));
}

TEST(ArchiveLayout, MissingFolderListsEmpty)
{
    TempDir dir;
    EXPECT_TRUE(ListArchiveNames(dir.File("absent"), 1, 'A').empty());
    EXPECT_TRUE(ListArchiveEntries(dir.File("absent"), 1, 'A').empty());
}

TEST(ArchiveLayout, EmptyFolderNameListsEmptyNotTheWorkingFolder)
{
    TempDir dir;
    WriteFile(dir.File("17341886450-Cam1A.jpg"), 10);
    const std::filesystem::path workingFolder = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    const auto names = ListArchiveNames("", 1, 'A');
    const auto entries = ListArchiveEntries("", 1, 'A');
    // Restored before any expectation runs and before the temporary folder goes away.
    std::filesystem::current_path(workingFolder);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(entries.empty());
    // Shows that the file does match, so the empty lists above come from the empty name.
    ASSERT_EQ(ListArchiveNames(dir.Path(), 1, 'A').size(), 1u);
}
