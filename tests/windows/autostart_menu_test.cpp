// "Start with the desktop" in the main window's File menu: it shows whether the desktop
// starts the station, writes the autostart entry when checked and removes it when
// unchecked, leaves an entry the person edited as it is until it is used, and says why
// when the entry cannot be written.

#include "ostrevo/shell/autostart_entry.h"
#include "support/file_bytes.h"
#include "support/read_only_folder.h"
#include "windowed_station.h"

#include <QMenu>
#include <QMenuBar>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The tests set autostartEntry before Start builds the window, then find the menu item by its text
// and compare its check mark with the file at that path. Item returns null when the File menu has
// no such item, which is also how the last test checks that it is left out. Triggering the item
// stands for the person's click, and failures are read from the recorded messages.
class AutostartMenuTest : public WindowedStationTest {
protected:
    QAction* Item()
    {
        for (QAction* menu : window->menuBar()->actions()) {
            // The ampersand marks the shortcut letter and is part of the action's text, so it has
            // to be in the compared text too.
            if (menu->text() != QStringLiteral("&File") || !menu->menu())
                continue;
            for (QAction* item : menu->menu()->actions())
                if (item->text() == QStringLiteral("Start with the &desktop"))
                    return item;
        }
        return nullptr;
    }
};

} // namespace

TEST_F(AutostartMenuTest, CheckedItWritesTheHiddenStartAndUncheckedItRemovesIt)
{
    autostartEntry = dir.File("config/autostart/ostrevo.desktop");
    Start();
    QAction* item = Item();
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked());
    // Starting the station alone writes no entry.
    EXPECT_FALSE(std::filesystem::exists(autostartEntry));

    item->trigger();
    EXPECT_TRUE(item->isChecked());
    // The line breaks on both sides make this match a whole line, so neither a TryExec line nor
    // further arguments would pass.
    EXPECT_NE(ReadFileText(autostartEntry).find("\nExec=ostrevo -m\n"), std::string::npos);
    EXPECT_TRUE(AutostartEntry(autostartEntry).Enabled());

    item->trigger();
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(std::filesystem::exists(autostartEntry));
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(AutostartMenuTest, ShowsAnEntryOfThePersonsOwnAndLeavesItAsItIs)
{
    struct Case {
        const char* name;
        const char* text;
        bool checked;
    };
    // The first entry has arguments of its own but still starts the station, so it counts as on.
    // In the second, Hidden=true makes the desktop treat the entry as if it were deleted, so the
    // item is unchecked although the file exists.
    const Case cases[] = {
        {"StartingWithAnotherCamera", "[Desktop Entry]\nType=Application\nExec=ostrevo -m -c 3\n", true},
        {"SwitchedOffInTheDesktopsSettings", "[Desktop Entry]\nExec=ostrevo -m\nHidden=true\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        autostartEntry = dir.File(std::string(c.name) + "/ostrevo.desktop");
        std::filesystem::create_directories(dir.File(c.name));
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before Start.
        std::ofstream(autostartEntry) << c.text;
        Start();
        QAction* item = Item();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->isChecked(), c.checked);
        EXPECT_EQ(ReadFileText(autostartEntry), c.text);
        // The window goes before the station it shows, and both go before the next case starts its
        // own.
        window.reset();
        StopStation();
    }
}

TEST_F(AutostartMenuTest, AnEntryThatCannotBeWrittenLeavesTheItemUncheckedAndSaysWhy)
{
    ReadOnlyFolder folder;
    if (!folder.MakeReadOnly())
        GTEST_SKIP() << "no way to make a folder read-only here";
    autostartEntry = folder.File("autostart/ostrevo.desktop");
    Start();
    QAction* item = Item();
    ASSERT_NE(item, nullptr);
    // Qt flips the mark of a checkable action when it is triggered, so finding it unchecked
    // afterwards means that the failed write set it back.
    item->trigger();
    EXPECT_FALSE(item->isChecked());
    const auto shown = MessagesCaptioned("Start with the desktop");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find(autostartEntry), std::string::npos);
}

TEST_F(AutostartMenuTest, WithoutAnEntryPathTheMenuHasNoSuchItem)
{
    Start();
    EXPECT_EQ(Item(), nullptr);
}
