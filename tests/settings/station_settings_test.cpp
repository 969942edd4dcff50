/*
 * Pins the default settings of a station and the helpers that derive values from them: folder
 * names, retention time and number parsing. The folder tests work through environment variables
 * that ScopedEnv holds for one block, with OSTREVO_CAMERAS_DIR going before HOME. The parsing and
 * retention tests run tables of input and expected result through one loop. The last test tries
 * the settings lock from a second thread, because the wait matters only when another thread owns
 * it.
 */
#include "ostrevo/settings/station_settings.h"

#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <thread>

TEST(StationSettings, StartsWithTheDefaultsOfEveryField)
{
    const StationSettings settings;
    EXPECT_EQ(settings.CameraNumber, 1);
    EXPECT_EQ(settings.EnableMux, 0);
    EXPECT_EQ(settings.MuxerSpeed, 250);
    EXPECT_EQ(settings.Device, 0);
    EXPECT_EQ(settings.InputPin, 0);
    EXPECT_EQ(settings.VideoFormat, "320x240 24 bit");
    EXPECT_EQ(settings.SaveEvery, 1000);
    // The slots are compared one by one, with the slot number traced, so a failure says which slot
    // has the wrong default.
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const CameraSettings& c = settings.Cameras[static_cast<size_t>(slot)];
        SCOPED_TRACE(slot);
        EXPECT_EQ(c.MuxerInputs, 0);
        EXPECT_EQ(c.OverlayText, "%t %w %d");
        EXPECT_EQ(c.OverlayFont.FaceName(), "Verdana");
        EXPECT_EQ(c.OverlayFont.lfHeight, 13);
        EXPECT_EQ(c.OverlayFont.lfWeight, 700);
        EXPECT_EQ(c.OverlayFont.lfItalic, 0);
        EXPECT_EQ(c.HORZ, "CENTER");
        EXPECT_EQ(c.VERT, "CENTER");
        EXPECT_EQ(c.TextColor, 0x000000u);
        EXPECT_EQ(c.BackgroundColor, 0xFFFFFFu);
        EXPECT_EQ(c.OverlayEffect, 0);
        EXPECT_EQ(c.EnableOverlay, 0);
        EXPECT_EQ(c.Rotation, "0");
        EXPECT_EQ(c.HorzFlip, 0);
        EXPECT_EQ(c.VertFlip, 0);
        EXPECT_EQ(c.EnableStaticSave, 0);
        EXPECT_EQ(c.EnableArchving, 0);
        EXPECT_EQ(c.EnableStaticMotion, 0);
        EXPECT_EQ(c.EnableArchiveMotion, 0);
        EXPECT_TRUE(c.StaticPathFile.empty());
        EXPECT_TRUE(c.ArchivePath.empty());
        EXPECT_EQ(c.LastArchiveSize, 0);
        EXPECT_EQ(c.JpegQuality, 75);
        EXPECT_EQ(c.Days, 0);
        EXPECT_EQ(c.Hours, 0);
        EXPECT_EQ(c.Minutes, 5);
        EXPECT_EQ(c.TriggerLevel, 10);
        EXPECT_EQ(c.SaveCount, 5);
        // Follows from the Days, Hours and Minutes defaults above: 0 days, 0 hours and 5 minutes
        // are 5 * 60 = 300 seconds.
        EXPECT_EQ(c.RetentionSeconds(), 300);
    }
    EXPECT_EQ(SlotLetter(0), 'A');
    EXPECT_EQ(SlotLetter(7), 'H');
}

TEST(StationSettings, DefaultFoldersAreNamedByCameraAndSlot)
{
    {
        const ScopedEnv dir("OSTREVO_CAMERAS_DIR", "/srv/cams");
        EXPECT_EQ(CamerasRoot(), "/srv/cams");
        // Slots count from 0 but are named by letter, so camera 3 with slot 1 is 3B. The camera
        // number is not padded, and the archive path ends in a slash where the picture path ends
        // in a file name.
        EXPECT_EQ(DefaultStaticPathFile(3, 1), "/srv/cams/Cam3B.jpg");
        EXPECT_EQ(DefaultArchivePath(3, 1), "/srv/cams/Camera3B/");
        EXPECT_EQ(DefaultArchivePath(100, 7), "/srv/cams/Camera100H/");
    }
    {
        // With null for the cameras folder, the root falls back to Cameras under HOME.
        const ScopedEnv dir("OSTREVO_CAMERAS_DIR", nullptr);
        const ScopedEnv home("HOME", "/home/watcher");
        EXPECT_EQ(DefaultStaticPathFile(1, 0), "/home/watcher/Cameras/Cam1A.jpg");
        EXPECT_EQ(DefaultArchivePath(1, 0), "/home/watcher/Cameras/Camera1A/");
    }
}

TEST(StationSettings, RelativeCamerasFolderIsStoredAbsolute)
{
    const std::filesystem::path workingFolder = std::filesystem::current_path();
    struct Case {
        const char* cameras;
        const char* home;
        std::string root;
    };
    // The expected roots are joined, not normalized: "./a/b" keeps its "./" behind the working
    // folder. An empty HOME counts as the current folder, which gives "./Cameras" there. A
    // relative HOME is made absolute in the same way as a relative cameras folder.
    const Case cases[] = {
        {"cams", nullptr, (workingFolder / "cams").string()},
        {"./a/b", nullptr, (workingFolder / "./a/b").string()},
        {nullptr, "watcher", (workingFolder / "watcher/Cameras").string()},
        {nullptr, "", (workingFolder / "./Cameras").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        const ScopedEnv dir("OSTREVO_CAMERAS_DIR", c.cameras);
        const ScopedEnv home("HOME", c.home);
        EXPECT_EQ(CamerasRoot(), c.root);
        EXPECT_EQ(DefaultStaticPathFile(2, 0), c.root + "/Cam2A.jpg");
        EXPECT_EQ(DefaultArchivePath(2, 3), c.root + "/Camera2D/");
    }
}

TEST(StationSettings, RetentionSecondsAddsDaysHoursAndMinutes)
{
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    struct Case {
        int32_t days, hours, minutes;
        // Needs 64 bits: 30000 days are 2,592,000,000 seconds, above the 32-bit maximum of
        // 2,147,483,647. The table widens the first factor before multiplying, so that the
        // expected values do not overflow either.
        int64_t seconds;
    };
    // Not range-checked when stored: sums beyond 32 bits are exact, never wrapped.
    const Case cases[] = {
        {1, 2, 3, 86400 + 2 * 3600 + 3 * 60},
        {0, 0, 0, 0},
        {0, 0, -1, -60},
        {1, 0, -5, 86400 - 300},
        {30000, 0, 0, int64_t{30000} * 86400},
        {-30000, 0, 0, int64_t{-30000} * 86400},
        {kMax, kMax, kMax, int64_t{kMax} * (86400 + 3600 + 60)},
        {kMin, kMin, kMin, int64_t{kMin} * (86400 + 3600 + 60)},
    };
    for (const Case& c : cases) {
        CameraSettings camera;
        camera.Days = c.days;
        camera.Hours = c.hours;
        camera.Minutes = c.minutes;
        EXPECT_EQ(camera.RetentionSeconds(), c.seconds) << c.days << " " << c.hours << " " << c.minutes;
    }
}

TEST(StationSettings, DecimalTextsReadAsAtoiReadsThem)
{
    struct Case {
        const char* text;
        int32_t value;
    };
    // Leading white space and one sign are skipped, then digits are read up to the first other
    // character. So "12abc" gives 12, "0x10" stops at the x and gives 0, and "- 5" gives 0 because
    // a blank follows the sign. Numbers outside 32 bits stop at the nearest limit.
    const Case cases[] = {
        {"180 deg", 180},   {"", 0},    {"abc", 0},     {"-90", -90},       {" 42", 42},
        {"\t\n 7", 7},      {"+270", 270}, {"12abc", 12}, {"- 5", 0},        {"0x10", 0},
        {"2147483647", std::numeric_limits<int32_t>::max()}, {"-2147483648", std::numeric_limits<int32_t>::min()},
        {"99999999999", std::numeric_limits<int32_t>::max()}, {"-99999999999", std::numeric_limits<int32_t>::min()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseDecimalLikeAtoi(c.text), c.value) << '"' << c.text << '"';
}

TEST(StationSettings, LockIsGivenUpWhenHeldElsewherePastTheWait)
{
    StationSettings settings;
    settings.LockWait = std::chrono::milliseconds(20);
    // Starts as true, so the check below passes only if the thread really stored a failed attempt.
    bool ownedElsewhere = true;
    {
        std::unique_lock held(settings.SettingsLock);
        // The join ends the attempt while held still owns the lock. Were the thread left running
        // past this block, it could get the lock and the result would depend on timing.
        std::thread([&] { ownedElsewhere = settings.Lock().has_value(); }).join();
    }
    EXPECT_FALSE(ownedElsewhere);
    EXPECT_TRUE(settings.Lock().has_value());
}
