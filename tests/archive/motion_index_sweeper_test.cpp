// The keepers' removal of motion index files: an hour's file goes once none of its
// images is left, and only when the deletions have moved past that hour.

#include "common/archive_layout.h"
#include "common/motion_index.h"
#include "ostrevo/archive/motion_index_sweeper.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

constexpr uint32_t kHour = 1765962000;

class MotionIndexSweeperTest : public ::testing::Test {
protected:
    // An image of camera 1 slot A with its record.
    std::string Save(uint32_t timeValue)
    {
        const std::string path = ArchiveFileName(dir_.Path(), timeValue, 0, 1, 0);
        std::ofstream(path) << "jpeg";
        EXPECT_TRUE(AppendMotionRecord(dir_.Path(), 1, 0, {timeValue, 0, 5, true}));
        return path;
    }
    void Delete(const std::string& path, uint32_t timeValue)
    {
        std::filesystem::remove(path);
        sweeper_.ImageDeleted(dir_.Path(), 1, 0, timeValue);
    }
    bool IndexOf(uint32_t span) const
    {
        return std::filesystem::exists(dir_.File(MotionIndexName(span, 1, 'A')));
    }

    TempDir dir_;
    MotionIndexSweeper sweeper_;
};

TEST_F(MotionIndexSweeperTest, AnHoursIndexGoesWithItsLastImage)
{
    const std::string a = Save(kHour + 10);
    const std::string b = Save(kHour + 20);
    const std::string c = Save(kHour + 3600);
    const std::string d = Save(kHour + 3700);

    Delete(a, kHour + 10);
    EXPECT_TRUE(IndexOf(kHour)) << "an image of the hour is left";
    Delete(b, kHour + 20);
    Delete(c, kHour + 3600);
    EXPECT_FALSE(IndexOf(kHour)) << "the hour's images are all gone";
    EXPECT_TRUE(IndexOf(kHour + 3600));
    EXPECT_EQ(ReadMotionIndex(dir_.Path(), 1, 'A'), (std::vector<MotionRecord>{{kHour + 3600, 0, 5, true},
                                                                              {kHour + 3700, 0, 5, true}}));
}

TEST_F(MotionIndexSweeperTest, AnImageThatCouldNotBeDeletedKeepsItsIndex)
{
    Save(kHour + 10); // the keeper failed to delete it
    const std::string b = Save(kHour + 20);
    const std::string c = Save(kHour + 3600);
    Delete(b, kHour + 20);
    Delete(c, kHour + 3600);
    EXPECT_TRUE(IndexOf(kHour));
    // Other slots' and cameras' files are never looked at.
    EXPECT_TRUE(AppendMotionRecord(dir_.Path(), 1, 1, {kHour, 0, 1, false}));
    EXPECT_TRUE(AppendMotionRecord(dir_.Path(), 11, 0, {kHour, 0, 1, false}));
    RemoveSpentMotionIndexes(dir_.Path(), 1, 0, kHour + 7200);
    EXPECT_TRUE(std::filesystem::exists(dir_.File(MotionIndexName(kHour, 1, 'B'))));
    EXPECT_TRUE(std::filesystem::exists(dir_.File(MotionIndexName(kHour, 11, 'A'))));
}

} // namespace
