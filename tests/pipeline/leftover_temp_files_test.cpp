// Removal of the temporary files a crash left: only this station's own, in its archive
// folders and beside its static files, by their exact pattern.

#include "ostrevo/pipeline/leftover_temp_files.h"
#include "ostrevo/settings/station_settings.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(LeftoverTempFiles, OnlyThisStationsOwnAreRemoved)
{
    TempDir dir;
    const std::string shared = dir.File("shared");     // archives of slots A and B, and other copies'
    const std::string cameras = dir.File("cameras");   // static files
    const std::string web = dir.File("web");           // where slot B's static file links to
    for (const std::string& folder : {shared, cameras, web})
        std::filesystem::create_directory(folder);
    std::filesystem::create_symlink(web + "/live.jpg", cameras + "/Cam3B.jpg");

    StationSettings settings;
    settings.CameraNumber = 3;
    for (int s = 0; s < kSlotCount; ++s) {
        settings.Cameras[s].ArchivePath = dir.File(std::string("Camera3") + SlotLetter(s) + "/");
        settings.Cameras[s].StaticPathFile = cameras + "/Cam3" + SlotLetter(s) + ".jpg";
    }
    settings.Cameras[0].ArchivePath = shared + "/";
    settings.Cameras[1].ArchivePath = shared; // stored without its trailing separator
    settings.Cameras[2].ArchivePath.clear();  // does not archive

    struct Case {
        std::string path;
        bool removed;
    };
    const Case cases[] = {
        {shared + "/.17341886450-Cam3A.jpg.4711.0.tmp", true},
        {shared + "/.173418864512-Cam3B.jpg.4711.12.tmp", true},
        {cameras + "/.Cam3A.jpg.99.7.tmp", true},
        {cameras + "/.Cam3H.jpg.99.8.tmp", true},
        {web + "/.live.jpg.99.9.tmp", true},               // beside the linked file's target
        {cameras + "/.Cam3B.jpg.99.10.tmp", true},          // beside the link itself
        {shared + "/.17341886450-Cam13A.jpg.4711.0.tmp", false}, // camera 13's
        {shared + "/.17341886450-Cam3C.jpg.4711.0.tmp", false},  // slot C archives elsewhere
        {shared + "/.17341886450-Cam3a.jpg.4711.0.tmp", false},  // not a name the saver makes
        {shared + "/.x17341886450-Cam3A.jpg.4711.0.tmp", false},
        {shared + "/.17341886450-Cam3A.jpg.4711.tmp", false},
        {shared + "/.17341886450-Cam3A.jpg.4711.0.tmp.part", false},
        {shared + "/17341886450-Cam3A.jpg", false},              // an archive file
        {cameras + "/.Cam4A.jpg.99.7.tmp", false},               // another copy's static file
        {cameras + "/Cam3A.jpg.99.7.tmp", false},
        {web + "/.index.html.99.7.tmp", false},
    };
    for (const Case& c : cases)
        std::ofstream(c.path) << "partial";
    std::filesystem::create_directory(shared + "/.17341886450-Cam3A.jpg.4711.1.tmp");
    std::filesystem::create_symlink(web + "/keep", shared + "/.17341886450-Cam3A.jpg.4711.2.tmp");

    RemoveLeftoverTempFiles(settings);

    for (const Case& c : cases)
        EXPECT_EQ(std::filesystem::exists(c.path), !c.removed) << c.path;
    EXPECT_TRUE(std::filesystem::is_directory(shared + "/.17341886450-Cam3A.jpg.4711.1.tmp"));
    EXPECT_TRUE(std::filesystem::is_symlink(shared + "/.17341886450-Cam3A.jpg.4711.2.tmp"));
}

} // namespace
