// The motion index: records survive a torn last record, damage, a full disk and a crash
// of the writer; names of index files never pass for archive images.

#include "common/archive_layout.h"
#include "common/motion_index.h"
#include "support/small_tmpfs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <thread>

namespace {

// Index files are named after the start of their span, so the tests need a time that falls exactly
// on one. The assertion keeps that true if either number changes.
constexpr uint32_t kHour = 1765962000; // a whole hour
static_assert(kHour % kMotionIndexSpanSeconds == 0);

// Names carry the slot as a letter while AppendMotionRecord takes it as a number, so 'A' here
// matches slot 0 in the appends below.
std::string IndexPath(const TempDir& dir, uint32_t span = kHour)
{
    return dir.File(MotionIndexName(span, 1, 'A'));
}

void AppendBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

// A file that does not exist yet gives -1, which lets a caller poll for one that another process
// is about to create.
off_t FileSize(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_size : -1;
}

TEST(MotionIndexTest, RecordsReadBackInOrderAcrossHours)
{
    TempDir dir;
    // The first three records lie within one hour, up to its last second at 3599. The fourth, at
    // 3600, opens the next hour's file, which is why the first file holds three records while the
    // reader returns four.
    const std::vector<MotionRecord> written = {
        {kHour + 5, 0, 7, false}, {kHour + 5, 1, 200, true}, {kHour + 3599, 0, 0, false}, {kHour + 3600, 0, 255, true}};
    for (const MotionRecord& record : written)
        ASSERT_TRUE(AppendMotionRecord(dir.Path() + "/", 1, 0, record));
    EXPECT_EQ(ReadMotionIndex(dir.Path(), 1, 'A'), written);
    EXPECT_EQ(FileSize(IndexPath(dir)), off_t(3 * kMotionRecordBytes));
    EXPECT_TRUE(ReadMotionIndex(dir.Path(), 1, 'B').empty());
    // Camera 11 begins with the same digit as camera 1 and must not pick up its records.
    EXPECT_TRUE(ReadMotionIndex(dir.Path(), 11, 'A').empty());
}

TEST(MotionIndexTest, DamagedRecordsAreDroppedAndTheRestKept)
{
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage; // on the bytes of three records
        std::vector<uint32_t> counters;            // of the records still read
    };
    // Records are 16 bytes long, so bytes 16 to 31 are the second one. Within a record, byte 3 is
    // the high byte of the time, byte 8 the level and byte 9 the flag. A flipped level is still a
    // possible level, yet the record is dropped. Damage costs only the record it hits, because the
    // reader goes on at the next multiple of 16.
    const std::vector<Case> cases = {
        {"torn last record", [](std::string& b) { b.resize(b.size() - 5); }, {0, 1}},
        {"zeros of a power loss", [](std::string& b) { std::fill(b.begin() + 16, b.begin() + 32, '\0'); }, {0, 2}},
        {"flipped level", [](std::string& b) { b[16 + 8] ^= 1; }, {0, 2}},
        {"unknown flag", [](std::string& b) { b[9] = 2; }, {1, 2}},
        {"time outside the hour", [](std::string& b) { b[3] = '\x7f'; }, {1, 2}},
        {"empty", [](std::string& b) { b.clear(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes;
        for (uint32_t counter = 0; counter < 3; ++counter) {
            const auto record = EncodeMotionRecord({kHour + 10, counter, 9, true});
            bytes.append(record.begin(), record.end());
        }
        c.damage(bytes);
        std::vector<uint32_t> counters;
        for (const MotionRecord& record :
             DecodeMotionRecords({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, kHour))
            counters.push_back(record.counter);
        EXPECT_EQ(counters, c.counters);
    }
}

TEST(MotionIndexTest, AnAppendAfterATornRecordCutsItBackFirst)
{
    TempDir dir;
    ASSERT_TRUE(AppendMotionRecord(dir.Path(), 1, 0, {kHour, 0, 1, false}));
    // The file is now 16 + 4 = 20 bytes long. Appending at that point would shift each later
    // record off its 16-byte boundary, so the next append first cuts the file back to 16 and ends
    // at 32.
    AppendBytes(IndexPath(dir), "torn");
    ASSERT_TRUE(AppendMotionRecord(dir.Path(), 1, 0, {kHour + 1, 0, 2, true}));
    EXPECT_EQ(FileSize(IndexPath(dir)), off_t(2 * kMotionRecordBytes));
    EXPECT_EQ(ReadMotionIndex(dir.Path(), 1, 'A'),
              (std::vector<MotionRecord>{{kHour, 0, 1, false}, {kHour + 1, 0, 2, true}}));
}

TEST(MotionIndexTest, IndexNamesAreNoArchiveImages)
{
    const std::string name = MotionIndexName(kHour, 1, 'A');
    EXPECT_EQ(name, ".1765962000-Cam1A.motion");
    EXPECT_FALSE(MatchesArchiveFile(name, 1, 'A'));
    EXPECT_FALSE(ParseArchiveFileName(name));
    EXPECT_EQ(MotionIndexSpanOf(name, 1, 'A'), kHour);
    EXPECT_EQ(MotionIndexSpanOf(".1765962000-cam1a.MOTION", 1, 'A'), kHour);
    // In turn: another camera, a time not on the hour, no leading dot, a letter among the digits,
    // a temporary suffix, and a time beyond 32 bits.
    for (const char* other : {".1765962000-Cam11A.motion", ".1765962001-Cam1A.motion", "1765962000-Cam1A.motion",
                              ".176596200x-Cam1A.motion", ".1765962000-Cam1A.motion.tmp", ".9999999999-Cam1A.motion"})
        EXPECT_FALSE(MotionIndexSpanOf(other, 1, 'A')) << other;
}

TEST(MotionIndexTest, AFullDiskLeavesNoPartOfARecord)
{
    TempDir dir;
    SmallTmpfs disk(dir.Path(), "64k");
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a small disk needs the superuser";
    // Fill the disk to its last few bytes.
    {
        std::ofstream filler(dir.File("filler"), std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size()))
            ;
    }
    uint32_t counter = 0;
    // The loop ends at the first append that reports failure, so counter is the number of records
    // that were reported as stored.
    while (AppendMotionRecord(dir.Path(), 1, 0, {kHour, counter, 3, true}))
        ++counter;
    EXPECT_EQ(FileSize(IndexPath(dir)) % off_t(kMotionRecordBytes), 0);
    EXPECT_EQ(ReadMotionIndex(dir.Path(), 1, 'A').size(), counter);
    ::unlink(dir.File("filler").c_str());
    // Once space is free, appending goes on in the same file, right behind the last whole record.
    ASSERT_TRUE(AppendMotionRecord(dir.Path(), 1, 0, {kHour + 1, 0, 4, false}));
    EXPECT_EQ(ReadMotionIndex(dir.Path(), 1, 'A').size(), counter + 1);
}

// A writer killed at any moment leaves only whole records behind.
TEST(MotionIndexTest, AWriterKilledWhileAppendingLeavesAReadableIndex)
{
    TempDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child never leaves this loop, so it cannot run on into the rest of the test program;
        // only the signal ends it. The modulo keeps all its times within one hour and so in one
        // file.
        for (uint32_t counter = 0;; ++counter)
            AppendMotionRecord(dir.Path(), 1, 0, {kHour + counter % 3600, counter, uint8_t(counter), counter % 2 == 0});
    }
    // Waiting for 100 whole records makes sure the kill lands while the writer is well under way.
    while (FileSize(IndexPath(dir)) < off_t(100 * kMotionRecordBytes))
        std::this_thread::yield();
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::vector<MotionRecord> records = ReadMotionIndexFile(IndexPath(dir), kHour);
    ASSERT_GE(records.size(), 100u);
    // The level is the counter's low byte, so each record can be checked from its own contents,
    // however many were written.
    for (const MotionRecord& record : records)
        EXPECT_EQ(record.level, uint8_t(record.counter));
}

} // namespace
