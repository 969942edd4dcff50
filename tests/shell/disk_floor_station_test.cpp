// The whole station archiving 720p frames onto a 20 MB disk that is nearly full, with a
// 5 MB free-space floor and a week of retention: the disk, not the retention, decides,
// and the station never stops archiving.

#include "ostrevo/shell/station.h"

#include "ostrevo/settings/free_space_floor.h"
#include "support/archive_files.h"
#include "support/complete_jpeg.h"
#include "support/in_process_station.h"
#include "support/recording_display.h"
#include "support/small_disk.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace {

// Fills a small disk with old images and a foreign file until little more than the floor is free,
// then runs the station on the simulated camera until enough new images are archived. The store
// and the disk are prepared before the station is made, and it is ended before the folder is
// judged. Old and new images are told apart by the names noted while seeding, and the order of
// those names shows which ones were removed.
constexpr int64_t kMB = 1024 * 1024;
constexpr int kOldImages = 100;
constexpr int kOldImageBytes = 100 * 1024;
// Enough to force removals: at roughly 16 KB each, 12 images need 192 KB, while 32 KB are free
// above the floor. The missing 160 KB take about two old images of 100 KB.
constexpr int kNewImages = 12;

class DiskFloorStationTest : public InProcessStationTest<RecordingDisplay> {
protected:
    int DeviceIndex(const std::string& name) const
    {
        const auto& entries = station->Device().Devices().Entries();
        const auto it = std::find(entries.begin(), entries.end(), name);
        return it == entries.end() ? -1 : static_cast<int>(it - entries.begin());
    }
};

TEST_F(DiskFloorStationTest, ArchivingOnAFullDiskGoesOnAndTheOldestImagesMakeRoom)
{
    SmallDisk disk(dir.File("disk"), 20 * kMB);
    // The arithmetic below needs a file system whose free space the test itself decides.
    if (!disk.Real())
        GTEST_SKIP() << "a small disk of its own needs the superuser (a tmpfs)";
    const std::string archive = disk.Folder() + "/Camera1A/";
    {
        CRegistryStore store(StorePath());
        // The 5 is the floor in megabytes, the same one the free-space checks below write as 5 *
        // kMB.
        ASSERT_TRUE(WriteFreeSpaceFloor(store, FreeSpaceFloor{0, 5}));
    }
    SeedStore([&](StationSettings& settings, StationPersistentState&) {
        settings.SaveEvery = 500;
        settings.Cameras[0].EnableArchving = 1;
        settings.Cameras[0].ArchivePath = archive;
        settings.Cameras[0].Days = 7;
        settings.Cameras[0].Minutes = 0;
    });
    // What the archive saved over the days before: 10 MB. Another program's file takes
    // the rest but for 32 KB above the floor, about two new images.
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    std::vector<std::string> oldImages;
    for (int i = 0; i < kOldImages; ++i) {
        // Ten minutes apart, from 3 days old down to about 2.3, so a retention of 7 days would
        // remove none of them. A higher index means a newer image.
        const std::string path = ArchiveFileName(archive, now - 3 * 86400 + uint32_t(i) * 600, 0, 1, 0);
        std::filesystem::create_directories(archive);
        std::ofstream(path, std::ios::binary) << std::string(kOldImageBytes, 'j');
        oldImages.push_back(std::filesystem::path(path).filename().string());
    }
    const std::string foreign = disk.Folder() + "/other-program.bin";
    // The temporary stream is closed at the end of the statement, so the file is fully written
    // before the station starts.
    std::ofstream(foreign, std::ios::binary) << std::string(size_t(disk.AvailableBytes() - 5 * kMB - 32 * 1024), 'x');

    Station& s = MakeStation();
    s.Start("ostrevo");
    ASSERT_TRUE(s.Device().InitializeDevice(DeviceIndex("Simulated Camera"), "1280x720 24 bit", -1));

    int64_t leastFreeBytes = disk.AvailableBytes();
    const auto newImages = [&] {
        const std::vector<std::string> names = ArchiveNamesIn(archive, 1, 0);
        return std::count_if(names.begin(), names.end(), [&](const std::string& name) {
            return std::find(oldImages.begin(), oldImages.end(), name) == oldImages.end();
        });
    };
    ASSERT_TRUE(WaitUntil([&] {
        // Sampled at each poll to catch the lowest free space seen while the station is archiving.
        leastFreeBytes = std::min(leastFreeBytes, disk.AvailableBytes());
        return newImages() >= kNewImages;
    }));
    // Ends the station first, so that no save or removal changes the folder during the checks.
    ExitStation();

    std::vector<std::string> names = ArchiveNamesIn(archive, 1, 0);
    int64_t largestNewImage = 0;
    for (const std::string& name : names) {
        // The seeded images are filled with the letter j and are no JPEGs, so they are accepted by
        // name.
        EXPECT_TRUE(IsCompleteJpegFile(archive + name) || std::count(oldImages.begin(), oldImages.end(), name)) << name;
        largestNewImage = std::max<int64_t>(largestNewImage, std::filesystem::file_size(archive + name));
    }
    // Old names sort before new ones, so the first name left is the oldest survivor. The minimum
    // keeps the range inside a list of fewer than 100 names.
    const std::vector<std::string> oldKept(names.begin(), names.begin() + std::min<long>(names.size(), kOldImages));
    const auto firstKept = std::find(oldImages.begin(), oldImages.end(), oldKept.front());
    ASSERT_NE(firstKept, oldImages.end()) << "the floor took more than the old images";
    EXPECT_GT(firstKept - oldImages.begin(), 0) << "the floor took none";
    // The survivors must be an unbroken run up to the newest old image: if two went, old images 2
    // to 99 must equal the first 98 names.
    EXPECT_EQ(std::vector<std::string>(firstKept, oldImages.end()),
              std::vector<std::string>(names.begin(), names.begin() + (oldImages.end() - firstKept)))
        << "the oldest went, and only they";
    EXPECT_EQ(static_cast<long>(names.size()) - (oldImages.end() - firstKept), newImages())
        << "every new image stayed";
    // Free space may dip below the floor, but by no more than the size of the largest file left in
    // the archive.
    EXPECT_GE(leastFreeBytes, 5 * kMB - largestNewImage);
    EXPECT_TRUE(std::filesystem::exists(foreign));
    const std::vector<std::string> statuses = display.TextsOf(ControlId::kArchiveMeter);
    // At least one meter text must start with "Archive kept " and name the disk floor as what cut
    // the 7 days short.
    EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(), [](const std::string& text) {
        return text.rfind("Archive kept ", 0) == 0 && text.find(" of 7days: disk floor") != std::string::npos;
    }));
}

} // namespace
