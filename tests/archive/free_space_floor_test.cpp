// The keeper holding the free-space floor on a small disk shared by two slots of this
// station copy and one slot of another copy named by the settings store.

#include "ostrevo/archive/archive_keeper.h"
#include "ostrevo/settings/free_space_floor.h"

#include "support/archive_files.h"
#include "support/recording_display.h"
#include "support/seeded_store.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

constexpr int64_t kKB = 1024;
constexpr int64_t kMB = 1024 * kKB;
constexpr int64_t kDiskBytes = 4 * kMB;
constexpr int kImageBytes = 100 * 1024;
constexpr int kImagesPerSlot = 6;

// One image of each archive in turn, a second apart: A of copy 1, B of copy 1, A of
// copy 2, A of copy 1, ... so that the oldest images alternate between the archives.
struct Archive {
    int camera;
    int slot;
};
constexpr std::array<Archive, 3> kArchives{{{1, 0}, {1, 1}, {2, 0}}};

struct FloorCase {
    const char* name;
    FreeSpaceFloor floor;
    int retentionMinutes;  // of copy 1's slots; 0: a day
    bool fillTheDisk;      // a foreign file takes what is free beyond the images
    // Images expected gone, oldest first by their place in the sequence of saves; -1:
    // as many of the oldest as the floor needs and no more.
    int imagesGone;
    bool retentionPrunes;  // copy 1 keeps its 2 newest per slot by its retention
};

class FreeSpaceFloorTest : public ::testing::TestWithParam<FloorCase> {
protected:
    FreeSpaceFloorTest()
    {
        firstTime = static_cast<uint32_t>(std::time(nullptr)) - 600;
        settings.CameraNumber = 1;
        // Two inputs at 15 s each: one image per slot each 30 s.
        settings.EnableMux = 1;
        settings.MuxerSpeed = 15000;
        for (int slot : {0, 1}) {
            settings.Cameras[slot].MuxerInputs = 1;
            settings.Cameras[slot].EnableArchving = 1;
            settings.Cameras[slot].ArchivePath = Folder(1, slot);
            settings.Cameras[slot].StaticPathFile = disk.Folder() + "/Cam1" + SlotLetter(slot) + ".jpg";
            settings.Cameras[slot].Days = 1;
            settings.Cameras[slot].Minutes = 0;
        }
        // Copy 2's static file is named like the oldest image of its archive.
        EXPECT_TRUE(SeedStationStore(StorePath(), 2, [&](StationSettings& s, StationPersistentState&) {
            s.Cameras[0].ArchivePath = Folder(2, 0);
            s.Cameras[0].StaticPathFile = StaticNamedLikeAnImage();
        }));
        for (int i = 0; i < kImagesPerSlot * int(kArchives.size()); ++i) {
            const Archive& archive = kArchives[size_t(i) % kArchives.size()];
            const std::string path = ArchiveFileName(Folder(archive.camera, archive.slot), firstTime + uint32_t(i), 0,
                                                     archive.camera, archive.slot);
            std::filesystem::create_directories(Folder(archive.camera, archive.slot));
            Write(path, kImageBytes);
            images.push_back(path);
        }
        MakeUntouchables();
    }

    std::string StorePath() const { return dir.File("registry.sqlite"); }
    std::string Folder(int camera, int slot) const
    {
        return disk.Folder() + "/Camera" + std::to_string(camera) + SlotLetter(slot) + "/";
    }
    std::string StaticNamedLikeAnImage() const { return ArchiveFileName(Folder(2, 0), firstTime - 100, 0, 2, 0); }
    static void Write(const std::string& path, int64_t bytes)
    {
        std::ofstream(path, std::ios::binary) << std::string(static_cast<size_t>(bytes), 'j');
    }
    // What the floor must never delete: the static files (one of them named like an
    // image of its own archive folder), foreign files, a folder named like an image, and
    // an image of a camera slot no settings name.
    void MakeUntouchables()
    {
        untouchables = {settings.Cameras[0].StaticPathFile, settings.Cameras[1].StaticPathFile,
                        StaticNamedLikeAnImage(), Folder(1, 0) + "notes.txt",
                        ArchiveFileName(Folder(1, 0), firstTime - 99, 0, 7, 3)};
        for (const std::string& path : untouchables)
            Write(path, kImageBytes);
        const std::string folderNamedLikeAnImage = ArchiveFileName(Folder(2, 0), firstTime - 98, 0, 2, 0);
        std::filesystem::create_directories(folderNamedLikeAnImage);
        untouchables.push_back(folderNamedLikeAnImage);
    }
    FloorSources Sources()
    {
        return FloorSources{StorePath(), disk.Query(), [&](const std::string& line) { logged.push_back(line); }};
    }
    std::vector<bool> Present() const
    {
        std::vector<bool> present;
        for (const std::string& path : images)
            present.push_back(std::filesystem::exists(path));
        return present;
    }

    TempDir dir;
    SmallDisk disk{dir.File("disk"), kDiskBytes};
    StationSettings settings;
    RecordingDisplay display;
    std::vector<std::string> logged;
    uint32_t firstTime = 0;
    std::vector<std::string> images; // in the order they were saved
    std::vector<std::string> untouchables;
};

TEST_P(FreeSpaceFloorTest, DeletesTheOldestImagesOfEveryArchiveOnTheDiskUntilTheFloorIsMet)
{
    const FloorCase& c = GetParam();
    {
        CRegistryStore store(StorePath());
        ASSERT_TRUE(WriteFreeSpaceFloor(store, c.floor));
    }
    if (c.retentionMinutes > 0) {
        for (int slot : {0, 1}) {
            settings.Cameras[slot].Days = 0;
            settings.Cameras[slot].Minutes = c.retentionMinutes;
        }
    }
    if (c.fillTheDisk)
        Write(disk.Folder() + "/filler.bin", disk.AvailableBytes());

    ArchiveKeeper keeper(settings, display, {}, Sources());
    ASSERT_TRUE(keeper.ReloadArchiveSettings());
    ASSERT_EQ(keeper.ScanArchives(), ArchiveKeeper::PassEnd::Done);
    const int64_t floorBytes = FloorBytes(c.floor, kDiskBytes);
    ASSERT_EQ(keeper.PruneArchives(), ArchiveKeeper::PassEnd::Done);

    const std::vector<bool> present = Present();
    std::vector<bool> expected(images.size(), true);
    int gone = c.imagesGone;
    if (gone < 0) {
        // The fewest oldest images whose deletion meets the floor: the last one was needed.
        gone = int(std::count(present.begin(), present.end(), false));
        EXPECT_GE(disk.AvailableBytes(), floorBytes);
        EXPECT_LT(disk.AvailableBytes() - kImageBytes, floorBytes);
        EXPECT_GE(gone, int(kArchives.size())) << "the oldest of every archive, of both copies";
    }
    for (int i = 0; i < gone; ++i)
        expected[size_t(i)] = false;
    if (c.retentionPrunes) {
        for (size_t i = 0; i + 2 * kArchives.size() < images.size(); ++i)
            if (kArchives[i % kArchives.size()].camera == 1)
                expected[i] = false;
    }
    EXPECT_EQ(present, expected);
    for (const std::string& path : untouchables)
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_EQ(settings.Stats.FileCount(0).value_or(-1), int(ArchiveNamesIn(Folder(1, 0), 1, 0).size()));
    EXPECT_EQ(settings.Stats.FileCount(1).value_or(-1), int(ArchiveNamesIn(Folder(1, 1), 1, 1).size()));
}

// The disk: 4 MB; 18 images of 100 KB and 5 untouchable files of 100 KB.
INSTANTIATE_TEST_SUITE_P(
    Cases, FreeSpaceFloorTest,
    ::testing::Values(FloorCase{"FloorMet", FreeSpaceFloor{0, 1}, 0, false, 0, false},
                      FloorCase{"FloorCrossed", FreeSpaceFloor{0, 3}, 0, false, -1, false},
                      FloorCase{"FloorCrossedAsAShare", FreeSpaceFloor{50, 0}, 0, false, -1, false},
                      FloorCase{"FloorAboveEveryImage", FreeSpaceFloor{0, 3}, 0, true, 18, false},
                      FloorCase{"RetentionShorterThanTheDisk", FreeSpaceFloor{0, 1}, 1, false, 0, true},
                      FloorCase{"FloorOfZeroOnAFullDisk", FreeSpaceFloor{0, 0}, 0, true, 0, false}),
    [](const ::testing::TestParamInfo<FloorCase>& info) { return std::string(info.param.name); });

using DiskFloorStatusTest = FreeSpaceFloorTest;

TEST_F(DiskFloorStatusTest, ASlotWhoseImagesWithinItsRetentionWentSaysTheDiskDecidedAndLogsItOnceAnHour)
{
    {
        CRegistryStore store(StorePath());
        ASSERT_TRUE(WriteFreeSpaceFloor(store, FreeSpaceFloor{0, 3}));
    }
    ArchiveKeeper keeper(settings, display, {}, Sources());
    ASSERT_TRUE(keeper.ReloadArchiveSettings());
    ASSERT_EQ(keeper.ScanArchives(), ArchiveKeeper::PassEnd::Done);
    ASSERT_EQ(keeper.PruneArchives(), ArchiveKeeper::PassEnd::Done);
    // The disk fills again: more of the images go within the hour.
    Write(disk.Folder() + "/filler.bin", 2 * kImageBytes);
    display.Clear();
    ASSERT_EQ(keeper.PruneArchives(), ArchiveKeeper::PassEnd::Done);

    // The newest image that went from slot A; the archive reaches back to it.
    uint32_t cutTime = 0;
    for (size_t i = 0; i < images.size(); ++i)
        if (kArchives[i % kArchives.size()].camera == 1 && kArchives[i % kArchives.size()].slot == 0
            && !std::filesystem::exists(images[i]))
            cutTime = firstTime + uint32_t(i);
    ASSERT_NE(cutTime, 0u);
    ASSERT_EQ(keeper.PruneArchives(), ArchiveKeeper::PassEnd::Done);
    const std::string status = display.TextsOf(ControlId::kArchiveMeter).back();
    const int64_t keptSeconds = int64_t(std::time(nullptr)) - cutTime;
    // The pass and the check may fall on two sides of a second.
    EXPECT_TRUE(status == DiskFloorStatusText(keptSeconds, 86400)
                || status == DiskFloorStatusText(keptSeconds - 1, 86400))
        << status;
    EXPECT_EQ(DiskFloorStatusText(600, 86400), "Archive kept 10min of 1days: disk floor");
    EXPECT_TRUE(keeper.KeptByDiskFloor(1));
    EXPECT_FALSE(keeper.KeptByDiskFloor(2));
    ASSERT_EQ(logged.size(), 2u) << "one line for each slot of this copy, whatever the passes";
    EXPECT_EQ(logged[0].rfind("Camera 1A: Archive kept ", 0), 0u) << logged[0];
    EXPECT_EQ(logged[1].rfind("Camera 1B: Archive kept ", 0), 0u) << logged[1];
}

TEST_F(DiskFloorStatusTest, ASlotWhoseDiskIsFullWithoutAFloorSaysItsArchivingStopped)
{
    {
        CRegistryStore store(StorePath());
        ASSERT_TRUE(WriteFreeSpaceFloor(store, FreeSpaceFloor{0, 0}));
    }
    settings.Cameras[1].EnableArchving = 0;
    ArchiveKeeper keeper(settings, display, {}, Sources());
    ASSERT_TRUE(keeper.ReloadArchiveSettings());
    ASSERT_EQ(keeper.ScanArchives(), ArchiveKeeper::PassEnd::Done);
    for (const bool full : {false, true, true, false}) {
        if (full && !std::filesystem::exists(disk.Folder() + "/filler.bin"))
            Write(disk.Folder() + "/filler.bin", disk.AvailableBytes());
        else if (!full)
            std::filesystem::remove(disk.Folder() + "/filler.bin");
        ASSERT_EQ(keeper.PruneArchives(), ArchiveKeeper::PassEnd::Done);
        display.Clear();
        ASSERT_EQ(keeper.PruneArchives(), ArchiveKeeper::PassEnd::Done);
        EXPECT_EQ(display.TextsOf(ControlId::kArchiveMeter).back() == "Archive stopped: disk full", full);
        EXPECT_NE(display.TextsOf(ControlId::kArchiveMeter + 1).back(), "Archive stopped: disk full")
            << "slot B does not archive";
    }
    EXPECT_EQ(logged, std::vector<std::string>{"Camera 1A: Archive stopped: disk full"}) << "once an hour";
    EXPECT_EQ(int(ArchiveNamesIn(Folder(1, 0), 1, 0).size()), kImagesPerSlot) << "a floor of 0 never deletes";
}

} // namespace
