// The desktop's autostart entry for the station: written whole with the hidden start,
// removed, and read as the desktop reads it, including entries a person edited.

#include "ostrevo/shell/autostart_entry.h"

#include "support/file_bytes.h"
#include "support/read_only_folder.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Two folders deep below the temporary folder, so a test sees whether the missing folders are made
// on writing.
std::string EntryIn(const TempDir& dir)
{
    return dir.File("config/autostart/ostrevo.desktop");
}

} // namespace

TEST(AutostartEntry, WrittenItStartsTheStationHiddenAndRemovedItIsGone)
{
    const TempDir dir;
    const AutostartEntry entry(EntryIn(dir));
    EXPECT_FALSE(entry.Enabled());

    // The folder is made when it is missing.
    ASSERT_EQ(entry.Write(), std::nullopt);
    EXPECT_TRUE(entry.Enabled());
    const std::string written = ReadFileText(entry.Path());
    // The line breaks in the searched texts make them match whole lines: "Exec=ostrevo -m"
    // followed by another option would not be found.
    EXPECT_NE(written.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(written.find("\nExec=ostrevo -m\n"), std::string::npos);
    EXPECT_NE(written.find("\nType=Application\n"), std::string::npos);
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("config/autostart")),
                            std::filesystem::directory_iterator()),
              1);

    ASSERT_EQ(entry.Remove(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(entry.Path()));
    EXPECT_FALSE(entry.Enabled());
    // Removing an entry that is already gone counts as success, so a caller need not look first.
    EXPECT_EQ(entry.Remove(), std::nullopt);
}

TEST(AutostartEntry, AnEntryAPersonEditedIsReadAsTheDesktopReadsIt)
{
    struct Case {
        const char* name;
        const char* text;
        bool enabled;
    };
    // Hidden=true or the desktop's own switch turns the entry off even though its Exec line still
    // has -m. A key counts only inside the [Desktop Entry] group, so the Hidden line under the
    // Hide action changes nothing. Blanks around a line are ignored, and more options after -m do
    // no harm.
    const Case cases[] = {
        {"OtherOptions", "[Desktop Entry]\nType=Application\nExec=ostrevo -m -c 2\n", true},
        {"Hidden", "[Desktop Entry]\nType=Application\nExec=ostrevo -m\nHidden=true\n", false},
        {"SwitchedOffByTheDesktop", "[Desktop Entry]\nExec=ostrevo -m\nX-GNOME-Autostart-enabled=false\n", false},
        {"HiddenInAnotherGroupOnly", "[Desktop Entry]\nExec=ostrevo -m\n[Desktop Action Hide]\nHidden=true\n", true},
        {"SpacesAroundTheLine", "[Desktop Entry]\nExec=ostrevo -m\n  Hidden=true  \n", false},
    };
    for (const Case& c : cases) {
        const TempDir dir;
        // The folder is made here because an output file stream creates a file but not its parent
        // folders.
        std::filesystem::create_directories(dir.File("config/autostart"));
        const AutostartEntry entry(EntryIn(dir));
        // The unnamed stream is closed at the end of this statement, so the whole text is in the
        // file before Enabled reads it.
        std::ofstream(entry.Path()) << c.text;
        EXPECT_EQ(entry.Enabled(), c.enabled) << c.name;
        // Reading it never writes it.
        EXPECT_EQ(ReadFileText(entry.Path()), c.text) << c.name;
    }
}

TEST(AutostartEntry, AFolderThatTakesNoWritesIsSaid)
{
    ReadOnlyFolder folder;
    if (!folder.MakeReadOnly())
        GTEST_SKIP() << "no way to make a folder read-only here";
    const AutostartEntry entry(folder.File("autostart/ostrevo.desktop"));
    // Write reports failure by returning a text and success by returning nullopt, so the reason
    // must be present and not empty.
    const std::optional<std::string> problem = entry.Write();
    ASSERT_TRUE(problem.has_value());
    EXPECT_FALSE(problem->empty());
    EXPECT_FALSE(entry.Enabled());
}

TEST(AutostartEntry, TheDefaultPathFollowsTheUsersConfigFolder)
{
    {
        const ScopedEnv config("XDG_CONFIG_HOME", "/home/someone/.cfg");
        EXPECT_EQ(AutostartEntry::DefaultPath(), "/home/someone/.cfg/autostart/ostrevo.desktop");
    }
    // An empty XDG_CONFIG_HOME counts as not set, and the path then goes through .config under
    // HOME.
    const ScopedEnv noConfig("XDG_CONFIG_HOME", "");
    const ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(AutostartEntry::DefaultPath(), "/home/someone/.config/autostart/ostrevo.desktop");
}
