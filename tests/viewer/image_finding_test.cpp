// Finding images in the archive shown: the image nearest to a time on the wall clock
// (across a daylight-saving change), the starts of motion before and after the image
// shown, and the motion index joined to the listing.

#include "viewer/archive_list.h"
#include "viewer/image_time.h"
#include "viewer/motion_marks.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace {

std::string NameAt(uint32_t timeValue, int counter = 0)
{
    return std::to_string(timeValue) + std::to_string(counter) + "-Cam1A.jpg";
}

int64_t Utc(const char* text)
{
    QDateTime time = QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    time.setTimeZone(QTimeZone::utc());
    return time.toSecsSinceEpoch();
}

// Berlin's clocks went from 02:00 to 03:00 on 2026-03-29 (at 01:00 UTC) and from 03:00
// back to 02:00 on 2026-10-25 (at 01:00 UTC).
TEST(ImageFindingTest, GoToTimeShowsTheNearestImageOnTheWallClock)
{
    ArchiveList list;
    for (const char* utc : {"2026-03-29 00:00:00", "2026-03-29 00:59:00", "2026-03-29 01:00:00", "2026-03-29 02:00:00",
                            "2026-10-25 00:30:00", "2026-10-25 01:30:00"})
        list.Append(NameAt(static_cast<uint32_t>(Utc(utc))), 10);
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());

    struct Case {
        const char* wallClock;
        int image;
    };
    for (const Case& c : {
             Case{"2026-03-01 12:00:00", 0}, // before the first image
             Case{"2026-03-29 01:30:00", 1}, // between two: 29 minutes from the second, 30 from the first
             Case{"2026-03-29 03:00:00", 2}, // the first image after the clocks went forward
             Case{"2026-03-29 03:20:00", 2}, // 20 minutes after one, 40 before the next
             Case{"2026-03-29 02:30:00", 2}, // skipped by the clocks: as if 03:30, as near to 03:00 as to 04:00
             Case{"2026-10-25 02:30:00", 4}, // shown twice: its first occurrence, summer time
             Case{"2026-10-25 02:59:00", 4},
             Case{"2026-12-31 23:59:59", 5}, // after the last image
         }) {
        const int64_t target = WallClockToTimeValue(
            QDateTime::fromString(QString::fromLatin1(c.wallClock), QStringLiteral("yyyy-MM-dd hh:mm:ss")), berlin);
        EXPECT_EQ(list.NearestTo(target), c.image) << c.wallClock;
    }
    EXPECT_EQ(ArchiveList().NearestTo(0), -1) << "an empty archive has no image to show";
}

TEST(ImageFindingTest, ImagesOfOneSecondAndRangesOfTime)
{
    ArchiveList list;
    const uint32_t t = 1765962000;
    for (const std::string& name : {NameAt(t), NameAt(t, 1), NameAt(t + 10), NameAt(t + 10, 1), std::string("x-Cam1A.jpg")})
        list.Append(name, 10);
    EXPECT_EQ(list.TimeAt(4), t + 10) << "a name not in the station's form takes the time before it";
    EXPECT_EQ(list.NearestTo(t + 9), 2) << "the first image of the nearest second";
    EXPECT_EQ(list.NearestTo(t + 5), 0) << "equally near: the earlier";
    EXPECT_EQ(list.Between(t, t), (std::pair<int, int>(0, 1)));
    EXPECT_EQ(list.Between(t + 1, t + 20), (std::pair<int, int>(2, 4)));
    EXPECT_FALSE(list.Between(t + 1, t + 9)) << "a range with no images";
    EXPECT_FALSE(list.Between(t + 10, t));
}

TEST(ImageFindingTest, TheIndexIsJoinedToTheListingByTimeAndCounter)
{
    const uint32_t t = 1765962000;
    const std::vector<std::string> names = {NameAt(t), NameAt(t, 1), NameAt(t + 1), "odd-Cam1A.jpg"};
    const std::vector<MotionRecord> records = {
        {t - 5, 0, 99, true}, // its image is gone
        {t, 0, 40, true},
        {t, 1, 2, false},
        // none for t + 1: the station stopped before it wrote it
    };
    EXPECT_EQ(JoinMotionRecords(names, records),
              (std::vector<MotionMark>{{true, true, 40}, {true, false, 2}, {}, {}}));
}

TEST(ImageFindingTest, PreviousAndNextMotionGoToTheStartsOfMotion)
{
    ArchiveList list;
    for (int i = 0; i < 6; ++i)
        list.Append(NameAt(1765962000 + i), 10);
    EXPECT_FALSE(list.NextMotion(0, 1)) << "no index read yet";
    list.SetMotionMarks({{true, false, 1}, {true, true, 90}, {true, true, 80}, {}, {true, true, 70}, {true, false, 0}});
    struct Case {
        int from;
        int direction;
        std::optional<int> to;
    };
    for (const Case& c : {Case{0, 1, 1}, Case{1, 1, 4}, Case{2, 1, 4}, Case{4, 1, std::nullopt}, Case{5, -1, 4},
                          Case{4, -1, 1}, Case{2, -1, 1}, Case{1, -1, std::nullopt}}) {
        EXPECT_EQ(list.NextMotion(c.from, c.direction), c.to) << c.from << " " << c.direction;
    }
    list.SetMotionMarks({{true, true, 1}});
    EXPECT_EQ(list.Marks().size(), 6u) << "marks for another listing are ignored";
}

} // namespace
