// Reading back what an archive file's name says, and refusing names the station never
// writes.

#include "common/archive_layout.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// When parsed is false, parts stays empty and is not looked at.
struct NameCase {
    const char* name;
    bool parsed;
    ArchiveNameParts parts;
};

class ArchiveNamePartsTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ArchiveNamePartsTest, ReadsTheNamesTheStationWritesAndNoOthers)
{
    // The parsed flag is asserted before anything is read from the optional, so a name wrongly
    // refused stops here instead of dereferencing an empty result. A name rightly refused has no
    // parts to compare and ends the case early.
    const NameCase& c = GetParam();
    const std::optional<ArchiveNameParts> parts = ParseArchiveFileName(c.name);
    ASSERT_EQ(parts.has_value(), c.parsed);
    if (!parts)
        return;
    EXPECT_EQ(parts->timeValue, c.parts.timeValue);
    EXPECT_EQ(parts->counter, c.parts.counter);
    EXPECT_EQ(parts->cameraNumber, c.parts.cameraNumber);
    EXPECT_EQ(parts->slot, c.parts.slot);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveNamePartsTest,
    ::testing::Values(NameCase{"17658000000-Cam1A.jpg", true, {1765800000, 0, 1, 0}},
                      NameCase{"176580000012-Cam100H.jpg", true, {1765800000, 12, 100, 7}},
                      NameCase{"17658000003-cam7d.JPG", true, {1765800000, 3, 7, 3}},
                      NameCase{"42949672950-Cam1A.jpg", true, {4294967295u, 0, 1, 0}},
                      NameCase{"42949672960-Cam1A.jpg", false, {}},  // beyond the time value's range
                      NameCase{"1765800000-Cam1A.jpg", false, {}},   // no counter
                      NameCase{"176580000001-Cam1A.jpg", false, {}}, // a counter with a leading zero
                      NameCase{"07658000000-Cam1A.jpg", false, {}},
                      NameCase{"17658000000-Cam0A.jpg", false, {}},
                      NameCase{"17658000000-Cam101A.jpg", false, {}},
                      NameCase{"17658000000-Cam01A.jpg", false, {}},
                      NameCase{"17658000000-Cam1I.jpg", false, {}},
                      NameCase{"17658000000-Cam1A.jpg.tmp", false, {}},
                      NameCase{".17658000000-Cam1A.jpg.123.0.tmp", false, {}},
                      NameCase{"Cam1A.jpg", false, {}},
                      NameCase{"17658000000x-Cam1A.jpg", false, {}},
                      NameCase{"17658000000-Cam1A.jpeg", false, {}}));

TEST(ArchiveNameParts, EveryNameTheSaverBuildsReadsBack)
{
    // No separator stands between time and counter, so counters of one, two and five digits check
    // that the split does not depend on the counter's width.
    for (const int counter : {0, 9, 10, 12345})
        for (const int camera : {1, 42, 100})
            for (int slot = 0; slot < 8; ++slot) {
                // The builder returns a path inside the folder, while the parser takes a bare
                // name, so the folder is stripped first.
                const std::string name =
                    std::filesystem::path(ArchiveFileName("/a", 1765800000, counter, camera, slot)).filename().string();
                const std::optional<ArchiveNameParts> parts = ParseArchiveFileName(name);
                ASSERT_TRUE(parts) << name;
                EXPECT_EQ(parts->counter, counter);
                EXPECT_EQ(parts->cameraNumber, camera);
                EXPECT_EQ(parts->slot, slot);
            }
}

} // namespace
