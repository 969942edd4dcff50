// The save policy, archive file naming and statistics, failed saves, and the frame-rate
// text.

#include "common/archive_layout.h"
#include "common/motion_index.h"
#include "ostrevo/base/archive_stats.h"
#include "ostrevo/pipeline/image_saver.h"
#include "support/complete_jpeg.h"
#include "support/decoded_jpeg.h"
#include "support/folder_entries.h"
#include "support/read_only_folder.h"
#include "support/recording_display.h"
#include "support/small_tmpfs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

namespace {

// Drives ImageSaver with real files in a temporary folder and a clock that the tests set. A frame
// is put into a slot's view, the slot's settings are written straight into the table, and
// DecideSaves or SaveArchiveImage then writes the static file, the archive file or both. Results
// are read back from three sides that have to agree: the folder listing, ArchiveStats and the
// motion index. Several tests make writing fail through a missing folder, a read-only folder, a
// size limit or a full disk, and check that no partial file stays and nothing is counted.
constexpr std::time_t kNow = 1734188645; // one fixed second

// Random pixels compress badly, so the encoded size grows with the frame; the disk and size limit
// tests depend on that. The generator's sequence is fixed for a seed, so equal arguments give
// equal frames.
FrameBuffer NoiseFrame(int width, int height, unsigned seed = 1)
{
    FrameBuffer frame = FrameBuffer::Create(width, height, 24);
    std::mt19937 random(seed);
    for (uint32_t i = 0; i < frame.header().biSizeImage; ++i)
        frame.pixels.data()[i] = static_cast<uint8_t>(random());
    return frame;
}

// stat follows links, so a dangling link counts as absent, while a folder counts as present.
bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

class ImageSaverTest : public ::testing::Test {
protected:
    // The saver works on the fixture's own table, views and statistics, so the tests change and
    // read them directly. The clock lambda reads now_ at each call, which lets a test move time by
    // assigning it. saver_ is declared last, so everything it uses is built before it and
    // destroyed after it.
    ImageSaverTest() : views_(display_), saver_(table_, views_, stats_, display_, [this] { return now_; })
    {
        table_.CameraNumber = 1;
        for (int slot = 0; slot < kSlotCount; ++slot) {
            SlotEntry& entry = table_.slots[slot];
            entry.ArchivePath = dir_.Path() + "/"; // stored with its trailing separator
            entry.StaticPathFile = dir_.File(std::string("Cam1") + SlotLetter(slot) + ".jpg");
        }
        // Slot 0 alone starts with an image; a test that wants another slot to save has to give
        // that slot's view a frame first.
        views_[0].SetImage(NoiseFrame(64, 48), false);
    }

    // Lists the fixture's folder whatever the slot's ArchivePath says. Tests that point the
    // archive elsewhere have to list that folder themselves.
    std::vector<std::string> ArchiveNames(int slot = 0) const
    {
        return ListArchiveNames(dir_.Path(), table_.CameraNumber, SlotLetter(slot));
    }

    TempDir dir_;
    RecordingDisplay display_;
    SlotTable table_;
    CameraViews views_;
    ArchiveStats stats_;
    std::time_t now_ = kNow;
    ImageSaver saver_;
};

TEST_F(ImageSaverTest, SavePolicyFollowsMotionAndSaveCount)
{
    struct Case {
        const char* name;
        int32_t staticSave, staticMotion, archiving, archiveMotion, saveCount;
        // A counter equal to SaveCount means that no saves are due, so frames without motion stay
        // unsaved until motion sets it back to 0.
        int32_t countersAtStart; // a reload sets them to SaveCount
        std::vector<bool> motion;
        std::vector<int> staticSaved;
        std::vector<int> archiveSaved;
    };
    // With SaveCount 3, motion sets the counter to 0 and each save adds one: frames 1 to 3 are
    // saved and frame 4 finds the counter at 3. In the second case motion in frame 3 starts over,
    // so frames 3 to 5 are saved and frame 6 is not. With SaveCount 0 the limit is already reached
    // on the motion frame itself.
    const Case cases[] = {
        {"archive after motion, SaveCount 3", 0, 0, 1, 1, 3, 3,
         {true, false, false, false, true, false}, {0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 1, 1}},
        {"motion restarts the count", 0, 0, 1, 1, 3, 3,
         {true, false, true, false, false, false}, {0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 0}},
        {"SaveCount 0 never saves", 1, 1, 1, 1, 0, 0, {true, true, false}, {0, 0, 0}, {0, 0, 0}},
        {"motion-only without archiving", 0, 0, 0, 1, 3, 3, {true, false}, {0, 0}, {0, 0}},
        {"every frame", 1, 0, 1, 0, 3, 3, {false, false, true}, {1, 1, 1}, {1, 1, 1}},
        {"static after motion, SaveCount 2", 1, 1, 0, 0, 2, 2, {true, false, false}, {1, 1, 0}, {0, 0, 0}},
        {"after a reload nothing is pending", 1, 1, 1, 1, 3, 3, {false, false, true}, {0, 0, 1}, {0, 0, 1}},
    };
    int slot = 0; // a slot of its own per case (1..7) keeps the listings apart
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++slot;
        views_[slot].SetImage(NoiseFrame(32, 24, slot), false);
        SlotEntry& entry = table_.slots[slot];
        entry.EnableStaticSave = c.staticSave;
        entry.EnableStaticMotion = c.staticMotion;
        entry.EnableArchving = c.archiving;
        entry.EnableArchiveMotion = c.archiveMotion;
        entry.SaveCount = c.saveCount;
        entry.staticSavesSinceMotion = entry.archiveSavesSinceMotion = c.countersAtStart;

        for (size_t frame = 0; frame < c.motion.size(); ++frame) {
            SCOPED_TRACE(frame);
            // The static file keeps one name, so it is removed before each frame; its presence
            // afterwards then means that this very frame was saved. Archive files pile up, so
            // those are compared by count.
            std::filesystem::remove(entry.StaticPathFile);
            const size_t archived = ArchiveNames(slot).size();
            saver_.DecideSaves(slot, c.motion[frame]);
            EXPECT_EQ(FileExists(entry.StaticPathFile), c.staticSaved[frame] != 0);
            EXPECT_EQ(ArchiveNames(slot).size() - archived, c.archiveSaved[frame] ? 1u : 0u);
        }
    }

    // Motion-only without archiving: the motion frame reset the counter and nothing
    // advanced it.
    EXPECT_EQ(table_.slots[4].archiveSavesSinceMotion, 0);
}

TEST_F(ImageSaverTest, SavesWithinOneSecondCountUpAndListInNameOrder)
{
    // Eleven saves take the counter to 10, the first with two digits, where name order and save
    // order part.
    for (int i = 0; i < 11; ++i)
        saver_.SaveArchiveImage(0);

    const std::string t = std::to_string(kNow);
    // A name is the second, directly followed by the counter. Sorted as text, 10- comes after 1-
    // and before 2-, because '-' sorts before the digits.
    const std::vector<std::string> expected = {
        t + "0-Cam1A.jpg", t + "1-Cam1A.jpg", t + "10-Cam1A.jpg", t + "2-Cam1A.jpg", t + "3-Cam1A.jpg",
        t + "4-Cam1A.jpg", t + "5-Cam1A.jpg", t + "6-Cam1A.jpg",  t + "7-Cam1A.jpg", t + "8-Cam1A.jpg",
        t + "9-Cam1A.jpg"};
    EXPECT_EQ(ArchiveNames(), expected);

    const auto size = static_cast<int64_t>(std::filesystem::file_size(dir_.File(t + "10-Cam1A.jpg")));
    EXPECT_EQ(stats_.FileCount(0), 11);
    EXPECT_EQ(stats_.TotalBytes(0), 11 * size); // one image, eleven identical files
    // The last file size is that of a single file, not a sum.
    EXPECT_EQ(stats_.LastFileSize(0), size);

    const DecodedJpeg decoded = DecodeJpegFile(dir_.File(t + "0-Cam1A.jpg"));
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.width, 64);
    EXPECT_EQ(decoded.height, 48);

    now_ = kNow + 1; // a new second starts again at counter 0
    saver_.SaveArchiveImage(0);
    EXPECT_TRUE(FileExists(dir_.File(std::to_string(kNow + 1) + "0-Cam1A.jpg")));
}

TEST_F(ImageSaverTest, FailedSavesAreSilentAndCountNothing)
{
    // No image in the view yet.
    table_.slots[1].EnableArchving = 1;
    table_.slots[1].EnableStaticSave = 1;
    // Both kinds of save are switched on and motion is reported, so the empty view is the one
    // reason left for nothing being written.
    saver_.DecideSaves(1, true);
    EXPECT_TRUE(ArchiveNames(1).empty());
    EXPECT_FALSE(FileExists(table_.slots[1].StaticPathFile));

    // A missing archive folder, then the folder appears.
    table_.slots[0].ArchivePath = dir_.File("not-yet/");
    table_.slots[0].EnableArchving = 1;
    saver_.DecideSaves(0, true);
    EXPECT_EQ(stats_.FileCount(0), 0);
    EXPECT_EQ(stats_.TotalBytes(0), 0);
    std::filesystem::create_directory(dir_.File("not-yet"));
    // Motion-only archiving is off, so this frame is saved without motion. The earlier failure
    // must not keep the slot from archiving once the folder exists.
    saver_.DecideSaves(0, false);
    EXPECT_EQ(stats_.FileCount(0), 1);
    EXPECT_EQ(ListArchiveNames(dir_.File("not-yet"), 1, 'A').size(), 1u);
    EXPECT_TRUE(display_.Calls().empty()) << "a failed save shows nothing";
}

// Each archive save records the level the frame was measured with, under the image's own
// time and counter; static saves and frames not archived record nothing.
TEST_F(ImageSaverTest, ArchiveSavesRecordTheirMotionLevels)
{
    table_.slots[0].EnableArchving = 1;
    table_.slots[0].EnableArchiveMotion = 1;
    table_.slots[0].SaveCount = 2;
    table_.slots[0].EnableStaticSave = 1;
    // SaveCount is 2: levels 90 and 3 are saved, level 1 comes when the count is used up, 255 is
    // motion and starts again, and 0 is the second save after it.
    const std::vector<std::pair<bool, int32_t>> frames = {{true, 90}, {false, 3}, {false, 1}, {true, 255}, {false, 0}};
    for (const auto& [motion, level] : frames)
        saver_.DecideSaves(0, motion, level);

    const std::vector<std::string> names = ListArchiveNames(dir_.Path(), 1, 'A');
    ASSERT_EQ(names.size(), 4u) << "the third frame is past the save count";
    EXPECT_EQ(stats_.FileCount(0), 4) << "the index is no archive file";
    const std::vector<MotionRecord> records = ReadMotionIndex(dir_.Path(), 1, 'A');
    // The counters run 0 to 3 without a gap, so the unsaved frame used up no number. The static
    // file, saved for all five frames, added no records.
    EXPECT_EQ(records, (std::vector<MotionRecord>{{uint32_t(kNow), 0, 90, true},
                                                  {uint32_t(kNow), 1, 3, false},
                                                  {uint32_t(kNow), 2, 255, true},
                                                  {uint32_t(kNow), 3, 0, false}}));
}

TEST_F(ImageSaverTest, ReadOnlyArchiveFolderCountsNothing)
{
    ReadOnlyFolder folder;
    // Permission bits do not stop the superuser, so the helper may be unable to make the folder
    // read-only; the test is then skipped rather than failed.
    if (!folder.MakeReadOnly())
        GTEST_SKIP() << "the superuser writes through permission bits and no read-only mount could be made";
    table_.slots[0].ArchivePath = folder.Path();
    saver_.SaveArchiveImage(0);
    EXPECT_TRUE(ListArchiveNames(folder.Path(), 1, 'A').empty());
    // Stricter than the listing above: is_empty also sees hidden files and a motion index.
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path())) << "no temporary file is left behind";
    EXPECT_EQ(stats_.FileCount(0), 0);
    EXPECT_TRUE(display_.Calls().empty()) << "a failed save shows nothing";
}

TEST_F(ImageSaverTest, FileSizeLimitLeavesNoArchiveFileCountsNothingAndTheStaticFileWhole)
{
    const int64_t limitBytes = 4096;
    views_[0].SetImage(NoiseFrame(256, 192), false); // encodes far beyond the limit
    table_.slots[0].EnableStaticSave = 1;
    saver_.DecideSaves(0, false); // a complete static file before the disk fills
    const std::vector<uint8_t> staticBefore = ReadFileBytes(table_.slots[0].StaticPathFile);
    // The same image is encoded again in the child, so this guarantees that neither of its files
    // can fit under the limit.
    ASSERT_GT(static_cast<int64_t>(staticBefore.size()), limitBytes);
    table_.slots[0].EnableArchving = 1;

    // The child may write no more than the limit to any file, as on a full disk.
    const pid_t child = ::fork();
    // The limit is set in a child because a lowered hard limit cannot be raised again by an
    // ordinary process and would hold for the rest of the test run.
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with
        // an error that the saver has to handle, as it would on a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(limitBytes), static_cast<rlim_t>(limitBytes)};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(10);
        saver_.DecideSaves(0, true);
        // The child changes its own copy of the statistics, which the parent cannot see, so the
        // result travels in the exit status: 0 to 3 for wrong statistics, 10 when the limit could
        // not be set. _exit skips destructors and the test framework's shutdown, so the child does
        // not delete the folder the parent still needs.
        int failures = 0;
        failures += stats_.FileCount(0) != 0;
        failures += stats_.TotalBytes(0) != 0;
        failures += stats_.LastFileSize(0) != 0;
        ::_exit(failures);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "statistics in the child counted a file that did not land";

    EXPECT_TRUE(ArchiveNames().empty());
    // The child tried to replace this file and failed; the earlier image has to survive byte for
    // byte.
    EXPECT_EQ(ReadFileBytes(table_.slots[0].StaticPathFile), staticBefore);
    EXPECT_EQ(EntriesIn(dir_.Path()), std::vector<std::string>{"Cam1A.jpg"}) << "no partial or temporary file is left";
}

TEST_F(ImageSaverTest, FullDiskLandsOnlyWholeFilesAndSavingResumesWhenSpaceFrees)
{
    const std::string disk = dir_.File("disk");
    std::filesystem::create_directory(disk);
    // A local object, so it is destroyed before the fixture's dir_, which contains the mount
    // point.
    const SmallTmpfs tmpfs(disk, "2m");
    if (!tmpfs.Mounted())
        GTEST_SKIP() << "mounting a tmpfs needs the superuser; the file size limit test covers a full disk";
    SlotEntry& entry = table_.slots[0];
    entry.ArchivePath = disk + "/";
    entry.StaticPathFile = disk + "/Cam1A.jpg";
    entry.EnableArchving = 1;
    entry.EnableStaticSave = 1;
    views_[0].SetImage(NoiseFrame(640, 480), false); // some 190 KB a file: the disk fills after ten

    for (int frame = 0; frame < 30; ++frame) {
        // Each frame gets its own second and so its own name with counter 0. kNow lies 245 seconds
        // into an hour, so all thirty frames share one motion index, which the entry count below
        // relies on.
        now_ = kNow + frame;
        saver_.DecideSaves(0, false);
    }
    std::vector<std::string> names = ListArchiveNames(disk, 1, 'A');
    ASSERT_GT(names.size(), 0u);
    // Fewer files than frames proves that some saves failed; without that the checks below would
    // say nothing about a full disk.
    ASSERT_LT(names.size(), 30u) << "the disk never filled";
    int64_t bytes = 0;
    for (const std::string& name : names) {
        EXPECT_TRUE(IsCompleteJpegFile(ArchiveEntryPath(disk, name))) << name;
        bytes += static_cast<int64_t>(std::filesystem::file_size(ArchiveEntryPath(disk, name)));
    }
    EXPECT_EQ(stats_.FileCount(0), static_cast<int32_t>(names.size()));
    EXPECT_EQ(stats_.TotalBytes(0), bytes);
    // Later frames could not replace the static file once the disk was full, yet what stands there
    // has to be a whole image.
    EXPECT_TRUE(IsCompleteJpegFile(entry.StaticPathFile));
    // Beside the images: the static file and the hour's motion index.
    EXPECT_EQ(EntriesIn(disk).size(), names.size() + 2) << "no partial or temporary file is left";
    EXPECT_EQ(ReadMotionIndex(disk, 1, 'A').size(), names.size()) << "every image landed has its record";

    // The keeper deletes the oldest files; the next save lands again.
    for (size_t i = 0; i < 3; ++i)
        std::filesystem::remove(ArchiveEntryPath(disk, names[i]));
    now_ = kNow + 100;
    saver_.DecideSaves(0, false);
    // The statistics rise by the new file alone; deleting files from the folder behind the saver's
    // back does not lower them.
    EXPECT_EQ(stats_.FileCount(0), static_cast<int32_t>(names.size()) + 1);
    EXPECT_TRUE(IsCompleteJpegFile(disk + "/" + std::to_string(kNow + 100) + "0-Cam1A.jpg"));
}

TEST_F(ImageSaverTest, ExistingEntriesOfAnyKindKeepTheirNameAndAreNeverWrittenThrough)
{
    const std::string outside = dir_.File("outside");
    std::filesystem::create_directory(outside);
    struct Case {
        const char* kind;
        std::function<void(const std::string& path)> make;
    };
    const Case cases[] = {
        {"file", [](const std::string& path) { std::ofstream(path) << "kept"; }},
        {"folder", [](const std::string& path) { std::filesystem::create_directory(path); }},
        {"link to a file",
         [&](const std::string& path) {
             // target.jpg is written by this case and stays in place for the later ones, which
             // check that its text is unchanged.
             std::ofstream(outside + "/target.jpg") << "kept";
             std::filesystem::create_symlink(outside + "/target.jpg", path);
         }},
        {"dangling link", [&](const std::string& path) { std::filesystem::create_symlink(outside + "/absent.jpg", path); }},
        {"link to a folder", [&](const std::string& path) { std::filesystem::create_directory_symlink(outside, path); }},
    };
    // Counts the saves and also sets the clock: the third case runs at kNow + 2 and expects three
    // files counted after its save.
    int32_t saved = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Each case in a second of its own, whose first name is taken.
        now_ = kNow + saved;
        const std::string t = std::to_string(now_);
        const std::string taken = dir_.File(t + "0-Cam1A.jpg");
        c.make(taken);
        // Listed after make, since the case of the link to a file adds target.jpg to this folder
        // itself.
        const auto outsideBefore = EntriesIn(outside);

        saver_.SaveArchiveImage(0);
        ++saved;
        EXPECT_EQ(stats_.FileCount(0), saved);
        // Counter 0 is taken, so the image lands under counter 1 of the same second instead of
        // being dropped.
        EXPECT_TRUE(IsCompleteJpegFile(dir_.File(t + "1-Cam1A.jpg")));
        EXPECT_EQ(EntriesIn(outside), outsideBefore) << "nothing was written through the entry";
        if (std::filesystem::is_regular_file(outside + "/target.jpg")) {
            EXPECT_EQ(ReadFileBytes(outside + "/target.jpg"), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
        }
        std::filesystem::remove_all(dir_.File(t + "1-Cam1A.jpg"));
        std::filesystem::remove(taken); // a link goes, not what it points at
    }
}

TEST_F(ImageSaverTest, EmptyArchiveFolderMeansTheSlotDoesNotArchive)
{
    const std::filesystem::path workingFolder = std::filesystem::current_path();
    // A path built from an empty folder name could be relative and land in the working folder.
    // Making that the test's own folder lets ArchiveNames() find such a file.
    std::filesystem::current_path(dir_.Path());
    table_.slots[0].ArchivePath.clear();
    table_.slots[0].EnableArchving = 1;
    saver_.DecideSaves(0, true);
    // Put back before the checks, because the working folder belongs to the whole process and
    // would affect later tests.
    std::filesystem::current_path(workingFolder);

    // An empty folder joined to the name with a slash would point into the root folder instead.
    const std::string inRoot = "/" + std::to_string(kNow) + "0-Cam1A.jpg";
    const bool wroteInRoot = FileExists(inRoot);
    // Removed before the check, so that a failing run leaves nothing in the root folder.
    std::filesystem::remove(inRoot);
    EXPECT_FALSE(wroteInRoot);
    EXPECT_TRUE(ArchiveNames().empty()) << "nothing in the working folder";
    EXPECT_TRUE(ListArchiveNames("", 1, 'A').empty());
    EXPECT_EQ(stats_.FileCount(0), 0);
    EXPECT_EQ(stats_.TotalBytes(0), 0);
}

TEST_F(ImageSaverTest, FrameRateTextShowsTheWaitOfOneCamera)
{
    struct Case {
        int32_t enableMux;
        int32_t muxerSpeed, saveEvery, inputs;
        int64_t elapsedMs;
        const char* text;
    };
    // The wait for one frame is the longer of the period and the elapsed time, multiplied by the
    // number of inputs while multiplexing. Three inputs at 500 ms give 1.50 s and 1/1.5 = 0.67
    // FPS; two inputs that take 400 ms against a period of 250 give 0.80 s and 1.25 FPS. A wait of
    // 0 shows 0.00 FPS, as there is nothing to divide by.
    const Case cases[] = {
        {0, 250, 1000, 0, 40, "Frame Rate [1.00 FPS] [1.00 Delta]"},
        {1, 500, 1000, 3, 40, "Frame Rate [0.67 FPS] [1.50 Delta]"},
        {0, 250, 1000, 0, 1250, "Frame Rate [0.80 FPS] [1.25 Delta]"},
        {1, 250, 1000, 2, 400, "Frame Rate [1.25 FPS] [0.80 Delta]"},
        {0, 250, 0, 0, 0, "Frame Rate [0.00 FPS] [0.00 Delta]"},
        {0, 250, 1000, 3, 40, "Frame Rate [1.00 FPS] [1.00 Delta]"}, // inputs ignored while off
        // Multiplexing with no input: slot A alone at SaveEvery.
        {1, 250, 1000, 0, 40, "Frame Rate [1.00 FPS] [1.00 Delta]"},
        {1, 250, 2000, 0, 2500, "Frame Rate [0.40 FPS] [2.50 Delta]"},
    };
    for (const Case& c : cases) {
        SavePace& pace = table_.pace;
        pace.EnableMux = c.enableMux;
        pace.MuxerSpeed = c.muxerSpeed;
        pace.SaveEvery = c.saveEvery;
        // Marks the first slots as taking part, as many as the case asks for; this is set even
        // with multiplexing off, to show that they are then ignored.
        for (int slot = 0; slot < kSlotCount; ++slot)
            pace.muxerInput[slot] = slot < c.inputs;
        display_.Clear();
        // A slot other than 0 shows that the text goes to that slot's own control.
        saver_.ShowFrameRate(3, c.elapsedMs);
        EXPECT_EQ(display_.TextsOf(ControlId::kFrameRateText + 3), std::vector<std::string>{c.text});
    }
}

} // namespace
