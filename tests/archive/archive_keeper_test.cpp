// The keeper's passes driven directly on the test's thread, with a pump that stands for
// the messages arriving during a pass.

#include "ostrevo/archive/archive_keeper.h"

#include "support/archive_files.h"
#include "support/recording_display.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

namespace {

using Kind = DisplayCall::Kind;

int Meter(int slot)
{
    return ControlId::kArchiveMeter + slot;
}

// Camera 1 with a folder for each slot, a display that records what the keeper shows, and a keeper
// that the tests call directly. The keeper works from its own copy of the settings, so a change to
// settings counts only after ReloadArchiveSettings().
class ArchiveKeeperTest : public ::testing::Test {
protected:
    ArchiveKeeperTest()
    {
        for (int i = 0; i < kSlotCount; ++i) {
            settings.Cameras[i].ArchivePath = Folder(i);
            settings.Cameras[i].Minutes = 1;
        }
        // One file each 12 s for one minute: a limit of 5 files.
        settings.SaveEvery = 12000;
    }

    // Ends in a slash, so a file name can be appended as it is.
    std::string Folder(int slot) const { return dir.Path() + "/Camera1" + SlotLetter(slot) + "/"; }
    // The name of slot A's file saved that many seconds after the test's start time, without its
    // folder.
    std::string NameAt(int second) const
    {
        return std::filesystem::path(ArchiveFileName(Folder(0), kArchiveTestTime + second, 0, 1, 0)).filename().string();
    }
    std::vector<std::string> Files(int slot) const { return ArchiveNamesIn(Folder(slot), 1, slot); }
    // The names run from oldest to newest, so this gives the newest ones, which are what pruning
    // must leave. The count must not be larger than the list.
    std::vector<std::string> Tail(const std::vector<std::string>& names, size_t count) const
    {
        return {names.end() - static_cast<long>(count), names.end()};
    }
    // Changes the settings alone; the keeper sees it at its next reload. Each call adds inputs and
    // clears none.
    void Multiplex(std::initializer_list<int> slots)
    {
        settings.EnableMux = 1;
        settings.MuxerSpeed = 6000; // two inputs: 12 s per slot
        for (int slot : slots)
            settings.Cameras[slot].MuxerInputs = 1;
    }
    // Brings the keeper to the state that pruning starts from: settings copied and files counted.
    // The recorded calls are then dropped, so that a test sees just what comes after the count.
    void StartKeeper()
    {
        ASSERT_TRUE(keeper.ReloadArchiveSettings());
        ASSERT_EQ(keeper.ScanArchives(), ArchiveKeeper::PassEnd::Done);
        display.Clear();
    }
    // The meter positions set for one control, in the order they were set.
    std::vector<int64_t> Positions(int id) const
    {
        std::vector<int64_t> out;
        for (const DisplayCall& c : display.Calls())
            if (c.kind == Kind::MeterPosition && c.id == id)
                out.push_back(c.a);
        return out;
    }
    std::vector<std::pair<int64_t, int64_t>> Ranges(int id) const
    {
        std::vector<std::pair<int64_t, int64_t>> out;
        for (const DisplayCall& c : display.Calls())
            if (c.kind == Kind::MeterRange && c.id == id)
                out.emplace_back(c.a, c.b);
        return out;
    }
    // Tells whether the keeper showed anything at all for a slot, on its meter or its forecast
    // line.
    bool Touched(int slot) const
    {
        for (const DisplayCall& c : display.Calls())
            if (c.id == Meter(slot) || c.id == ControlId::kForecastText + slot)
                return true;
        return false;
    }

    TempDir dir;
    StationSettings settings;
    RecordingDisplay display;
    // Empty unless a test sets it. It runs in the middle of a pass, which is how a test lets a
    // reload or a stop arrive there.
    std::function<void()> onPump;
    // The function looks at onPump at each call, so a test can set it after the keeper has been
    // built.
    ArchiveKeeper keeper{settings, display, [this] {
                             if (onPump)
                                 onPump();
                         }};
};

} // namespace

TEST_F(ArchiveKeeperTest, ScanCountsTheSlotsFilesOnly)
{
    // Four files of different sizes show the sum and the newest apart: 100 + 200 + 300 + 400 =
    // 1000 bytes in total, with 400 for the last.
    MakeArchiveFiles(Folder(0), 1, 0, 0, 1, 100);
    MakeArchiveFiles(Folder(0), 1, 0, 1, 1, 200);
    MakeArchiveFiles(Folder(0), 1, 0, 2, 1, 300);
    MakeArchiveFiles(Folder(0), 1, 0, 3, 1, 400);
    std::filesystem::create_directory(Folder(0) + "17657999990-Cam1A.jpg"); // a folder named like a file
    // The names of camera 11 and of slot B lie in slot A's folder and differ from slot A's own
    // only in the camera number or the letter.
    MakeArchiveFiles(Folder(0), 11, 0, 0, 2);                              // camera 11's
    MakeArchiveFiles(Folder(0), 1, 1, 0, 2);                               // slot B's
    std::ofstream(Folder(0) + "Cam1A.jpg") << "static";

    ASSERT_TRUE(keeper.ReloadArchiveSettings());
    EXPECT_EQ(keeper.ScanArchives(), ArchiveKeeper::PassEnd::Done);
    EXPECT_TRUE(keeper.Scanned(0));
    EXPECT_EQ(settings.Stats.FileCount(0), 4);
    EXPECT_EQ(settings.Stats.TotalBytes(0), 1000);
    EXPECT_EQ(settings.Stats.LastFileSize(0), 400);
    EXPECT_EQ(Ranges(Meter(0)), (std::vector<std::pair<int64_t, int64_t>>{{0, 1}})); // LastArchiveSize 0 reads as 1
    // One step at 0 to begin with, then one for each file counted. The four look-alikes and the
    // static file move nothing.
    EXPECT_EQ(Positions(Meter(0)), (std::vector<int64_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(display.TextsOf(Meter(0)), (std::vector<std::string>{"Reading Archive 1 of 1", "Reading Archive 2 of 1",
                                                                    "Reading Archive 3 of 1", "Reading Archive 4 of 1"}));

    // Pruning everything leaves the look-alikes alone.
    settings.Cameras[0].Minutes = 0;
    ASSERT_TRUE(keeper.ReloadArchiveSettings());
    keeper.PruneArchives();
    EXPECT_TRUE(Files(0).empty());
    EXPECT_TRUE(std::filesystem::is_directory(Folder(0) + "17657999990-Cam1A.jpg"));
    EXPECT_EQ(ArchiveNamesIn(Folder(0), 11, 0).size(), 2u);
    EXPECT_EQ(ArchiveNamesIn(Folder(0), 1, 1).size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(Folder(0) + "Cam1A.jpg"));
}

TEST_F(ArchiveKeeperTest, AMissingFolderCountsAsEmpty)
{
    // Leftover numbers other than 0, so that the zeros below prove the count was written and not
    // skipped.
    settings.Stats.StoreScanResult(0, 9, 9, 9);
    settings.Cameras[0].LastArchiveSize = 40;
    ASSERT_TRUE(keeper.ReloadArchiveSettings());
    // Slot A's folder has never been created here, and the count still ends as a finished one.
    keeper.ScanArchives();
    EXPECT_TRUE(keeper.Scanned(0));
    EXPECT_EQ(settings.Stats.FileCount(0), 0);
    EXPECT_EQ(settings.Stats.TotalBytes(0), 0);
    EXPECT_EQ(settings.Stats.LastFileSize(0), 0);
    // The range comes from the stored LastArchiveSize even when there is nothing to read.
    EXPECT_EQ(Ranges(Meter(0)), (std::vector<std::pair<int64_t, int64_t>>{{0, 40}}));
}

TEST_F(ArchiveKeeperTest, AnExcessOfThreeIsDeletedOldestFirstWithoutProgress)
{
    const auto names = MakeArchiveFiles(Folder(0), 1, 0, 0, 8, 100);
    StartKeeper();
    EXPECT_EQ(keeper.FileLimit(0), 5);
    EXPECT_EQ(keeper.PruneArchives(), ArchiveKeeper::PassEnd::Done);

    EXPECT_EQ(Files(0), Tail(names, 5));
    EXPECT_EQ(settings.Stats.FileCount(0), 5);
    EXPECT_EQ(settings.Stats.TotalBytes(0), 500);
    // Five files of 100 bytes are 500 / 1024 = 0.49 KB, and the eight found are 800 / 1024 = 0.78
    // KB. Both lines are shown before the deletions, so they speak of eight files although five
    // are left.
    EXPECT_EQ(display.TextsOf(ControlId::kForecastText),
              (std::vector<std::string>{"Forecast Disk Usage: 0.49 KB, Used so far: 0.78 KB"}));
    // Eight files at 12 s each cover 96 s, which is 1 min 36 s.
    EXPECT_EQ(display.TextsOf(Meter(0)), (std::vector<std::string>{"Archive 8 of 5   [0days 0hr 1min 36sec]"}));
    EXPECT_EQ(Ranges(Meter(0)), (std::vector<std::pair<int64_t, int64_t>>{{0, 5}}));
    // The position is the count as found, even where it lies above the range's end of 5.
    EXPECT_EQ(Positions(Meter(0)), (std::vector<int64_t>{8}));
    DisplayCall last;
    ASSERT_TRUE(display.Last(Kind::Invalidate, Meter(0), last));
    EXPECT_EQ(last.a, 1);
    // The redraw comes last, after the files are gone.
    EXPECT_EQ(display.Calls().back().kind, Kind::Invalidate);

    // The next pass shows the reduced count and deletes nothing.
    display.Clear();
    keeper.PruneArchives();
    EXPECT_EQ(display.TextsOf(Meter(0)), (std::vector<std::string>{"Archive 5 of 5   [0days 0hr 1min 0sec]"}));
    EXPECT_EQ(Files(0).size(), 5u);
}

TEST_F(ArchiveKeeperTest, AnExcessOfSixShowsTheCountFallingTowardsTheLimit)
{
    const auto names = MakeArchiveFiles(Folder(0), 1, 0, 0, 11, 100);
    StartKeeper();
    keeper.PruneArchives();

    EXPECT_EQ(Files(0), Tail(names, 5));
    // Eleven files at 12 s cover 132 s, or 2 min 12 s. Each of the six deletions shows the count
    // from before it, so the lines run from 11 down to 6 and never say 5.
    EXPECT_EQ(display.TextsOf(Meter(0)),
              (std::vector<std::string>{"Archive 11 of 5   [0days 0hr 2min 12sec]", "Resizing Archive 11 of 5",
                                        "Resizing Archive 10 of 5", "Resizing Archive 9 of 5", "Resizing Archive 8 of 5",
                                        "Resizing Archive 7 of 5", "Resizing Archive 6 of 5"}));
    // The second range is the excess, 11 - 5 = 6, so the meter now measures the deletions and not
    // the archive.
    EXPECT_EQ(Ranges(Meter(0)), (std::vector<std::pair<int64_t, int64_t>>{{0, 5}, {0, 6}}));
    // 11 is the count from the first line. The first 0 goes with the new range, and 0 to 5 follow
    // with the six deletions.
    EXPECT_EQ(Positions(Meter(0)), (std::vector<int64_t>{11, 0, 0, 1, 2, 3, 4, 5}));
}

TEST_F(ArchiveKeeperTest, ZeroRetentionDeletesEveryFile)
{
    MakeArchiveFiles(Folder(0), 1, 0, 0, 4);
    settings.Cameras[0].Minutes = 0;
    StartKeeper();
    EXPECT_EQ(keeper.FileLimit(0), 0);
    keeper.PruneArchives();
    EXPECT_TRUE(Files(0).empty());
    EXPECT_EQ(settings.Stats.FileCount(0), 0);
    // The limit is 0, but the meter's range ends at 1, as it does in the count when
    // LastArchiveSize is 0.
    EXPECT_EQ(Ranges(Meter(0)).front(), std::make_pair(int64_t(0), int64_t(1)));
}

TEST_F(ArchiveKeeperTest, ANegativeRetentionPrunesNothingButIsReported)
{
    struct Case {
        int32_t days, hours, minutes;
        size_t filesLeft;
    };
    // It is the sum that decides, not the sign of one part. -1 day, 23 hours and 59 minutes come
    // to -1 minute and prune nothing, while 1 day less 5 minutes is positive and sets an ordinary
    // limit.
    const Case cases[] = {
        {0, 0, -5, 8},    // below zero: an error of the stored value
        {-1, 23, 59, 8},  // one minute below zero in total
        {1, 0, -5, 5},    // a negative part within a positive total: one day's worth
        {0, 0, 0, 0},     // zero keeps nothing
    };
    for (const Case& c : cases) {
        const std::string trace =
            std::to_string(c.days) + "d " + std::to_string(c.hours) + "h " + std::to_string(c.minutes) + "m";
        SCOPED_TRACE(trace);
        // A folder per case gives the slot a new path, which makes the keeper count again instead
        // of going on with the numbers of the case before.
        const std::string folder = dir.Path() + "/" + trace + "/";
        MakeArchiveFiles(folder, 1, 0, 0, 8, 100);
        settings.Cameras[0].ArchivePath = folder;
        settings.Cameras[0].Days = c.days;
        settings.Cameras[0].Hours = c.hours;
        settings.Cameras[0].Minutes = c.minutes;
        // A limit of 5 files wherever the total is positive.
        settings.SaveEvery = c.days > 0 ? (86400 - 300) * 1000 / 5 : 12000;
        StartKeeper();

        EXPECT_EQ(keeper.PruneArchives(), ArchiveKeeper::PassEnd::Done);
        EXPECT_EQ(ArchiveNamesIn(folder, 1, 0).size(), c.filesLeft);
        EXPECT_EQ(settings.Stats.FileCount(0), static_cast<int32_t>(c.filesLeft));
        // A negative total stops the deletions but not the reporting: the forecast and the meter
        // line still appear.
        EXPECT_EQ(display.TextsOf(ControlId::kForecastText).size(), 1u);
        ASSERT_FALSE(display.TextsOf(Meter(0)).empty());
        EXPECT_EQ(display.TextsOf(Meter(0)).front().rfind("Archive 8 of ", 0), 0u);
    }
}

TEST_F(ArchiveKeeperTest, OnlyActiveSlotsAreCountedPrunedAndReported)
{
    for (int slot : {0, 1, 2})
        MakeArchiveFiles(Folder(slot), 1, slot, 0, 8);
    settings.Cameras[1].MuxerInputs = 1; // ignored while multiplexing is off
    ASSERT_TRUE(keeper.ReloadArchiveSettings());
    keeper.ScanArchives();
    keeper.PruneArchives();
    // Only slot A is active without multiplexing. B keeps its 8 files although it is over the
    // limit and marked as an input.
    EXPECT_EQ(Files(0).size(), 5u);
    EXPECT_EQ(Files(1).size(), 8u);
    EXPECT_FALSE(keeper.Scanned(1));
    EXPECT_FALSE(Touched(1));
    EXPECT_FALSE(Touched(2));

    // Now A and B take part, at 6000 ms × 2 inputs = 12 s per slot, so the limit stays 5 for both.
    // C has files as well but is no input.
    Multiplex({0, 1});
    display.Clear();
    keeper.RequestReload();
    ASSERT_TRUE(keeper.ReloadArchiveSettings());
    EXPECT_EQ(keeper.SaveIntervalMs(), 12000);
    keeper.ScanArchives();
    keeper.PruneArchives();
    EXPECT_EQ(Files(1).size(), 5u);
    EXPECT_EQ(Files(2).size(), 8u);
    EXPECT_TRUE(Touched(1));
    EXPECT_FALSE(Touched(2));
}

TEST_F(ArchiveKeeperTest, PassesTakeTheNextOldestFromTheKeptListing)
{
    MakeArchiveFiles(Folder(0), 1, 0, 0, 5, 100);
    StartKeeper();
    // The image worker saves one file per pass; each pass deletes the oldest.
    for (int second = 5; second < 15; ++second) {
        // The file and the RecordSavedFile call below belong together. The keeper prunes by the
        // count, so a file on disk alone would not make the archive look too large.
        MakeArchiveFiles(Folder(0), 1, 0, second, 1, 100);
        settings.Stats.RecordSavedFile(0, 100);
        keeper.PruneArchives();
        ASSERT_EQ(Files(0).size(), 5u);
        // After the save of second 5 the files of seconds 1 to 5 are left, after that of second 6
        // those of 2 to 6. One old file goes for each new one.
        EXPECT_EQ(Files(0).front(), NameAt(second - 4));
    }
    // Five files came from the scan; the folder was listed once more when they ran out.
    EXPECT_EQ(keeper.Listing(0).ListingsMade(), 1u);
    EXPECT_EQ(settings.Stats.FileCount(0), 5);
}

TEST_F(ArchiveKeeperTest, KeptEntriesAlreadyGoneCountAsDeletedAndNewerFilesFollow)
{
    const auto old = MakeArchiveFiles(Folder(0), 1, 0, 0, 3, 100);
    StartKeeper();
    settings.Cameras[0].Minutes = 0;
    // The keeper's listing still has this name. If a failed deletion did not lower the count, the
    // pass would take newer files in its place or never reach the limit.
    std::filesystem::remove(Folder(0) + old[0]); // removed by someone else
    // Made after the scan, so these four are not in the kept listing and can be found only by
    // listing the folder again.
    const auto newer = MakeArchiveFiles(Folder(0), 1, 0, 3, 4, 100);
    // Brings the count to 3 + 4 = 7, as the worker's saves would.
    for (int i = 0; i < 4; ++i)
        settings.Stats.RecordSavedFile(0, 100);
    ASSERT_TRUE(keeper.ReloadArchiveSettings());
    ASSERT_EQ(keeper.FileLimit(0), 0);

    keeper.PruneArchives(); // count 7, limit 0: the kept entries, then a new listing
    EXPECT_TRUE(Files(0).empty());
    EXPECT_EQ(settings.Stats.FileCount(0), 0);
    EXPECT_EQ(settings.Stats.TotalBytes(0), 0);
}

TEST_F(ArchiveKeeperTest, FilesRemovedByOthersNeverCostTheNewestFiles)
{
    // 1,000 files at one a second and a limit of 300; 250 of the older ones go behind
    // the keeper's back after its count.
    struct Case {
        const char* removed;
        std::function<bool(int)> isRemoved;
    };
    const Case cases[] = {
        {"the oldest 250", [](int i) { return i < 250; }},
        {"every other one of the oldest 500", [](int i) { return i < 500 && i % 2 == 0; }},
    };
    settings.SaveEvery = 1000;
    // Five minutes at one file a second give the limit of 300.
    settings.Cameras[0].Minutes = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        const std::string folder = dir.Path() + "/" + c.removed + "/";
        const auto names = MakeArchiveFiles(folder, 1, 0, 0, 1000, 100);
        settings.Cameras[0].ArchivePath = folder;
        StartKeeper();
        ASSERT_EQ(keeper.FileLimit(0), 300);
        // The keeper still counts 1,000 files and finds 700 too many. Its 700 oldest entries
        // include the 250 that are already gone, which count as deleted, so the newest 300 are
        // left. Deleting 700 files that still exist would leave just 50.
        for (int i = 0; i < 1000; ++i)
            if (c.isRemoved(i))
                std::filesystem::remove(folder + names[static_cast<size_t>(i)]);

        keeper.PruneArchives();
        // A second pass must find nothing more to do. A count left too high by the first would
        // cost newer files here.
        keeper.PruneArchives();
        EXPECT_EQ(ArchiveNamesIn(folder, 1, 0), Tail(names, 300));
        EXPECT_EQ(settings.Stats.FileCount(0), 300);
        EXPECT_EQ(settings.Stats.TotalBytes(0), 300 * 100);
    }
}

TEST_F(ArchiveKeeperTest, TheFolderIsCountedAgainWhenTheKeptListingRunsOut)
{
    // Newer files than the kept listing, removed by someone else, leave the count too
    // high until the folder is listed again.
    {
        SCOPED_TRACE("within a pass");
        const auto old = MakeArchiveFiles(Folder(0), 1, 0, 0, 3, 100);
        settings.SaveEvery = 60000; // one minute at one file a minute: a limit of 1
        StartKeeper();
        // Made after the scan, so the kept listing knows just the three older files.
        const auto newer = MakeArchiveFiles(Folder(0), 1, 0, 3, 4, 100);
        for (int i = 0; i < 4; ++i)
            settings.Stats.RecordSavedFile(0, 100);
        // Of the four newer files two stay on disk, while the count still includes all four.
        std::filesystem::remove(Folder(0) + newer[0]);
        std::filesystem::remove(Folder(0) + newer[2]);

        // With 3 kept entries gone the count would say 4 where 2 files exist. The new listing
        // corrects it to 2, so one more deletion reaches the limit of 1 and the newest file
        // survives.
        keeper.PruneArchives(); // count 7: three kept entries deleted, then a listing of two
        EXPECT_EQ(Files(0), (std::vector<std::string>{newer[3]}));
        EXPECT_EQ(settings.Stats.FileCount(0), 1);
        EXPECT_EQ(settings.Stats.TotalBytes(0), 100);
    }
    {
        SCOPED_TRACE("between passes");
        const std::string folder = dir.Path() + "/between/";
        settings.Cameras[0].ArchivePath = folder;
        settings.SaveEvery = 12000; // a limit of 5
        MakeArchiveFiles(folder, 1, 0, 0, 5, 100);
        StartKeeper();
        const auto newer = MakeArchiveFiles(folder, 1, 0, 5, 3, 100);
        for (int i = 0; i < 3; ++i)
            settings.Stats.RecordSavedFile(0, 100);
        // The count says 5 + 3 = 8, but 6 files exist. Deleting three of them brings the count to
        // its limit of 5 and ends the pass before a new listing is needed, so the error of two
        // lives on into the next passes.
        std::filesystem::remove(folder + newer[0]);
        std::filesystem::remove(folder + newer[1]);
        keeper.PruneArchives(); // count 8 for 6 files: three kept entries deleted, three files left

        // The image worker saves one file per pass.
        std::vector<std::string> saved;
        // The kept entries of seconds 3 and 4 go in the first two passes. If the folder were not
        // counted anew after that, each save would cost another file and three would be left
        // instead of five.
        for (int second = 8; second < 16; ++second) {
            saved.push_back(MakeArchiveFiles(folder, 1, 0, second, 1, 100).front());
            settings.Stats.RecordSavedFile(0, 100);
            keeper.PruneArchives();
        }
        EXPECT_EQ(ArchiveNamesIn(folder, 1, 0), Tail(saved, 5));
        EXPECT_EQ(settings.Stats.FileCount(0), 5);
    }
}

TEST_F(ArchiveKeeperTest, APathChangeIsCountedAgainEvenInLetterCaseOnly)
{
    // Letter case names another folder here: its files are its own and within retention.
    MakeArchiveFiles(Folder(0), 1, 0, 0, 8);
    // The first folder is counted with 8 files, three above the limit, but nothing has been pruned
    // yet when the path changes.
    StartKeeper();
    const std::string otherCase = dir.Path() + "/CAMERA1a/";
    const auto inOtherCase = MakeArchiveFiles(otherCase, 1, 0, 10, 2);
    settings.Cameras[0].ArchivePath = otherCase;
    ASSERT_TRUE(keeper.ReloadArchiveSettings());
    // The reload compares the paths exactly, so a change of case alone also discards the earlier
    // count.
    EXPECT_FALSE(keeper.Scanned(0));
    keeper.ScanArchives();
    // "Reading Archive 2" as the last line shows that just the new folder's two files were read,
    // none of the eight in the first.
    EXPECT_EQ(display.TextsOf(Meter(0)), (std::vector<std::string>{"Reading Archive 1 of 1", "Reading Archive 2 of 1"}));
    EXPECT_EQ(settings.Stats.FileCount(0), 2);
    keeper.PruneArchives();
    // Two files are below the limit of 5. A count carried over from the first folder would have
    // made the keeper delete three.
    EXPECT_EQ(ArchiveNamesIn(otherCase, 1, 0), inOtherCase);
    EXPECT_EQ(Files(0).size(), 8u); // the first folder is no longer the slot's

    const std::string other = dir.Path() + "/Other/";
    MakeArchiveFiles(other, 1, 0, 0, 3);
    settings.Cameras[0].ArchivePath = other;
    ASSERT_TRUE(keeper.ReloadArchiveSettings());
    EXPECT_FALSE(keeper.Scanned(0));
    keeper.ScanArchives();
    EXPECT_EQ(settings.Stats.FileCount(0), 3);

    // The same path again is not counted again.
    ASSERT_TRUE(keeper.ReloadArchiveSettings());
    EXPECT_TRUE(keeper.Scanned(0));
}

TEST_F(ArchiveKeeperTest, AReloadDuringACountRestartsFromSlotA)
{
    Multiplex({0, 1, 2});
    // 4000 ms × 3 inputs keeps the period at 12 s per slot.
    settings.MuxerSpeed = 4000;
    MakeArchiveFiles(Folder(0), 1, 0, 0, 3);
    MakeArchiveFiles(Folder(1), 1, 1, 0, 2);
    MakeArchiveFiles(Folder(2), 1, 2, 0, 4);
    const std::string moved = dir.Path() + "/Moved/";
    MakeArchiveFiles(moved, 1, 0, 0, 2);
    bool reloaded = false;
    onPump = [&] {
        // While C is counted, A's folder changes and the reload arrives.
        const auto texts = display.TextsOf(Meter(2));
        // Two lines on C's meter mean that its count is under way and not finished. The flag lets
        // this happen once; otherwise a later pump with the same two lines would ask for yet
        // another reload.
        if (!reloaded && texts.size() == 2) {
            reloaded = true;
            settings.Cameras[0].ArchivePath = moved;
            keeper.RequestReload();
        }
    };
    ASSERT_TRUE(keeper.ReloadArchiveSettings());
    // The scan deals with the reload itself and starts over, so to the caller it is one pass that
    // ended normally.
    EXPECT_EQ(keeper.ScanArchives(), ArchiveKeeper::PassEnd::Done);

    // Three files of the first folder, then two of the new one. The first count of A was complete
    // but belonged to the old path.
    EXPECT_EQ(display.TextsOf(Meter(0)), (std::vector<std::string>{"Reading Archive 1 of 1", "Reading Archive 2 of 1",
                                                                    "Reading Archive 3 of 1", "Reading Archive 1 of 1",
                                                                    "Reading Archive 2 of 1"}));
    EXPECT_EQ(display.TextsOf(Meter(1)).size(), 2u); // counted once: its path did not change
    // C was interrupted after two of its four files. A partial count is thrown away, so all four
    // are read again.
    EXPECT_EQ(display.TextsOf(Meter(2)).size(), 2u + 4u);
    EXPECT_EQ(settings.Stats.FileCount(0), 2);
    EXPECT_EQ(settings.Stats.FileCount(2), 4);
    EXPECT_FALSE(keeper.ReloadRequested());
}

TEST_F(ArchiveKeeperTest, AReloadDuringPruningEndsEachSlotsDeletionsAfterOneFile)
{
    Multiplex({0, 1});
    MakeArchiveFiles(Folder(0), 1, 0, 0, 11);
    MakeArchiveFiles(Folder(1), 1, 1, 0, 11);
    StartKeeper();
    // The request is repeated at each pump, so each slot meets it after its first deletion.
    onPump = [&] { keeper.RequestReload(); };
    keeper.PruneArchives();
    // Both slots are six files over the limit and lose one. The request cuts the slot's deletions
    // short but does not keep the pass from going on to the next slot.
    EXPECT_EQ(Files(0).size(), 10u);
    EXPECT_EQ(Files(1).size(), 10u);
    EXPECT_TRUE(keeper.ReloadRequested()); // handled at the next tick
}

TEST_F(ArchiveKeeperTest, AStopAbandonsTheCountAndThePruning)
{
    MakeArchiveFiles(Folder(0), 1, 0, 0, 11);
    ASSERT_TRUE(keeper.ReloadArchiveSettings());
    onPump = [&] {
        // Three lines on the meter mean that the count stands at the third of eleven files when
        // the stop arrives.
        if (display.TextsOf(Meter(0)).size() == 3)
            keeper.RequestStop();
    };
    EXPECT_EQ(keeper.ScanArchives(), ArchiveKeeper::PassEnd::Stopped);
    EXPECT_FALSE(keeper.Scanned(0));
    // The files read before the stop are not stored as a result, which would have been too small.
    EXPECT_EQ(settings.Stats.FileCount(0), 0);

    // A stopped keeper is no use for the second half, so a new one takes over. Its pump refers to
    // the variable being declared here, which works because it is first called in a pass, after
    // construction.
    ArchiveKeeper fresh(settings, display, [&] { fresh.RequestStop(); });
    ASSERT_TRUE(fresh.ReloadArchiveSettings());
    // This keeper has not scanned, so the count it prunes by is put in by hand: 11 files, six more
    // than the limit.
    settings.Stats.StoreScanResult(0, 11, 1100, 100);
    EXPECT_EQ(fresh.PruneArchives(), ArchiveKeeper::PassEnd::Stopped);
    // The pump runs after the first deletion, so one file is gone and the other five of the excess
    // stay.
    EXPECT_EQ(Files(0).size(), 10u);
}

TEST_F(ArchiveKeeperTest, AReloadThatCannotHaveTheSettingsLockWaitsForTheNextTick)
{
    MakeArchiveFiles(Folder(0), 1, 0, 0, 8);
    StartKeeper();
    // Keeps the failing attempt short; it has to wait out this time before it gives up.
    settings.LockWait = std::chrono::milliseconds(20);
    settings.Cameras[0].Minutes = 0;
    {
        // The lock is held to the end of this block, so the reload after it can succeed.
        const auto held = settings.Lock();
        ASSERT_TRUE(held);
        // Starts as true so that the false checked below can come only from the reload.
        bool reloaded = true;
        // The attempt runs on a second thread because this one holds the lock. The join comes
        // before the check, so the result is written before it is read.
        std::thread keeperThread([&] { reloaded = keeper.ReloadArchiveSettings(); });
        keeperThread.join();
        EXPECT_FALSE(reloaded);
    }
    EXPECT_TRUE(keeper.ReloadRequested());
    // The failed reload changed nothing: the keeper goes on with its former copy and its limit of
    // 5 until the next attempt.
    EXPECT_EQ(keeper.FileLimit(0), 5);
    EXPECT_TRUE(keeper.ReloadArchiveSettings());
    EXPECT_EQ(keeper.FileLimit(0), 0);
}

TEST_F(ArchiveKeeperTest, NothingIsTouchedBeforeTheFirstSettingsCopy)
{
    MakeArchiveFiles(Folder(0), 1, 0, 0, 3);
    // Gives the keeper a count to act on, so that the missing settings copy is what holds it back
    // and not an empty archive.
    settings.Stats.StoreScanResult(0, 3, 300, 100);
    keeper.ScanArchives();
    keeper.PruneArchives();
    EXPECT_EQ(Files(0).size(), 3u);
    EXPECT_TRUE(display.Calls().empty());
}

// The file limit, its meter text and the forecast come from the period each slot's
// frames are saved at: SaveEvery for slot A alone, also while multiplexing is switched on
// with no input taking part; MuxerSpeed × inputs for each input. Slot A is kept always.
TEST_F(ArchiveKeeperTest, LimitForecastAndPruningFollowTheSlotsSavePeriod)
{
    struct Case {
        const char* name;
        int32_t enableMux;
        std::vector<int> inputs;
        int32_t muxerSpeed;
        int64_t intervalMs;
        int32_t limit;
        const char* meter;
        const char* forecast;
        // The files left of the 8 that each of the two slots starts with.
        size_t leftInA, leftInB;
    };
    const char* const kFiveOfEight = "Archive 8 of 5   [0days 0hr 1min 36sec]";
    const char* const kForecastOfFive = "Forecast Disk Usage: 0.49 KB, Used so far: 0.78 KB";
    // The 100 ms in the second and third case would give a far larger limit if it were used, so
    // the 5 shows that SaveEvery counts there. In the last case 2000 ms × 3 inputs are 6 s, so a
    // minute holds 10 files, 8 files cover 48 s, and 1000 bytes are 0.98 KB. A is no input there
    // but is still reported, and 8 files are below the limit.
    const Case cases[] = {
        {"single camera", 0, {}, 6000, 12000, 5, kFiveOfEight, kForecastOfFive, 5, 8},
        {"inputs ignored while off", 0, {0, 1}, 100, 12000, 5, kFiveOfEight, kForecastOfFive, 5, 8},
        {"on with no input", 1, {}, 100, 12000, 5, kFiveOfEight, kForecastOfFive, 5, 8},
        {"inputs A and B", 1, {0, 1}, 6000, 12000, 5, kFiveOfEight, kForecastOfFive, 5, 5},
        {"inputs B to D", 1, {1, 2, 3}, 2000, 6000, 10, "Archive 8 of 10   [0days 0hr 0min 48sec]",
         "Forecast Disk Usage: 0.98 KB, Used so far: 0.78 KB", 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.EnableMux = c.enableMux;
        settings.MuxerSpeed = c.muxerSpeed;
        // The settings live on from case to case, so the inputs are cleared first. The new paths
        // make the keeper count each slot afresh.
        for (int slot = 0; slot < kSlotCount; ++slot) {
            settings.Cameras[slot].MuxerInputs = 0;
            settings.Cameras[slot].ArchivePath = dir.Path() + "/" + c.name + "/" + SlotLetter(slot) + "/";
        }
        for (int input : c.inputs)
            settings.Cameras[input].MuxerInputs = 1;
        const std::string folderA = settings.Cameras[0].ArchivePath;
        const std::string folderB = settings.Cameras[1].ArchivePath;
        MakeArchiveFiles(folderA, 1, 0, 0, 8, 100);
        // B gets files in each case, also where it is not active; there all 8 must still be in
        // place at the end.
        MakeArchiveFiles(folderB, 1, 1, 0, 8, 100);
        StartKeeper();

        EXPECT_EQ(keeper.SaveIntervalMs(), c.intervalMs);
        EXPECT_EQ(keeper.FileLimit(0), c.limit);
        EXPECT_EQ(keeper.PruneArchives(), ArchiveKeeper::PassEnd::Done);
        // The first line on the meter is the one from before any deletion, so it says 8 in each
        // case.
        EXPECT_EQ(display.TextsOf(Meter(0)).front(), c.meter);
        EXPECT_EQ(display.TextsOf(ControlId::kForecastText), std::vector<std::string>{c.forecast});
        EXPECT_EQ(ArchiveNamesIn(folderA, 1, 0).size(), c.leftInA);
        EXPECT_EQ(ArchiveNamesIn(folderB, 1, 1).size(), c.leftInB);
        EXPECT_EQ(settings.Stats.FileCount(0), static_cast<int32_t>(c.leftInA));
    }
}
