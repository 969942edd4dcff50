// The keeper on its own thread: messages, timer ticks, and stops and reloads that
// arrive in the middle of a pass (posted from the display calls the pass makes).

#include "ostrevo/archive/archive_thread.h"

#include "ostrevo/workers/worker_messages.h"
#include "support/archive_files.h"
#include "support/recording_display.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace {

int Meter(int slot)
{
    return ControlId::kArchiveMeter + slot;
}

// Records, and lets a test act on a text as the keeper's thread sets it.
class HookedDisplay : public RecordingDisplay {
public:
    void SetText(int id, const std::string& text) override
    {
        RecordingDisplay::SetText(id, text);
        if (onText)
            onText(id, text);
    }
    std::function<void(int, const std::string&)> onText; // set before the thread starts
};

class ArchiveThreadTest : public ::testing::Test {
protected:
    ArchiveThreadTest()
    {
        settings.SaveEvery = 12000;
        for (int i = 0; i < kSlotCount; ++i) {
            settings.Cameras[i].ArchivePath = Folder(i);
            settings.Cameras[i].Minutes = 1; // 5 files at 12 s
        }
    }
    std::string Folder(int slot) const { return dir.Path() + "/Camera1" + SlotLetter(slot) + "/"; }
    std::vector<std::string> Files(int slot) const { return ArchiveNamesIn(Folder(slot), 1, slot); }
    std::string NameAt(int second) const
    {
        return std::filesystem::path(ArchiveFileName(Folder(0), kArchiveTestTime + second, 0, 1, 0)).filename().string();
    }
    std::vector<std::string> Reading(int count) const
    {
        std::vector<std::string> out;
        for (int i = 1; i <= count; ++i)
            out.push_back("Reading Archive " + std::to_string(i) + " of 1");
        return out;
    }

    TempDir dir;
    StationSettings settings;
    HookedDisplay display;
    WorkerRegistry registry;
};

} // namespace

TEST_F(ArchiveThreadTest, CountsAtStartPrunesAtEveryTickAndEndsOnStop)
{
    MakeArchiveFiles(Folder(0), 1, 0, 0, 8);
    CArchiveThread thread(settings, display, registry);
    thread.Resume();
    ASSERT_TRUE(WaitUntil([&] { return Files(0).size() == 5; }));
    EXPECT_EQ(registry.Count(WorkerGroup::Archive), 1u);

    // The image worker saves a file; a following tick deletes the oldest.
    MakeArchiveFiles(Folder(0), 1, 0, 8, 1);
    settings.Stats.RecordSavedFile(0, 100);
    ASSERT_TRUE(WaitUntil([&] { return Files(0).front() == NameAt(4); }));
    EXPECT_EQ(Files(0).size(), 5u);

    // A reload takes the new retention at the next tick.
    {
        const auto lock = settings.Lock();
        ASSERT_TRUE(lock);
        settings.Cameras[0].Minutes = 0;
    }
    thread.PostMessage(WorkerMessage::kReload);
    ASSERT_TRUE(WaitUntil([&] { return Files(0).empty(); }));

    EXPECT_TRUE(registry.StopAll(std::chrono::milliseconds(20000)));
    EXPECT_TRUE(thread.IsFinished());
}

TEST_F(ArchiveThreadTest, AStopDuringTheCountEndsTheThread)
{
    MakeArchiveFiles(Folder(0), 1, 0, 0, 30);
    CArchiveThread thread(settings, display, registry);
    display.onText = [&](int id, const std::string& text) {
        if (id == Meter(0) && text == "Reading Archive 3 of 1")
            thread.PostMessage(WorkerMessage::kStop);
    };
    thread.Resume();
    ASSERT_TRUE(WaitUntil([&] { return thread.IsFinished(); }));
    EXPECT_EQ(display.TextsOf(Meter(0)), Reading(3));
    EXPECT_EQ(settings.Stats.FileCount(0), 0); // the partial count is not stored
    EXPECT_EQ(Files(0).size(), 30u);
    EXPECT_EQ(registry.Count(WorkerGroup::Archive), 0u);
}

TEST_F(ArchiveThreadTest, AStopDuringPruningEndsTheThreadAfterTheCurrentFile)
{
    MakeArchiveFiles(Folder(0), 1, 0, 0, 11);
    CArchiveThread thread(settings, display, registry);
    display.onText = [&](int id, const std::string& text) {
        if (id == Meter(0) && text == "Resizing Archive 10 of 5")
            thread.PostMessage(WorkerMessage::kStop);
    };
    thread.Resume();
    ASSERT_TRUE(WaitUntil([&] { return thread.IsFinished(); }));
    EXPECT_EQ(Files(0).size(), 9u);
    EXPECT_EQ(settings.Stats.FileCount(0), 9);
    const auto texts = display.TextsOf(Meter(0));
    EXPECT_EQ(texts.back(), "Resizing Archive 10 of 5");
}

TEST_F(ArchiveThreadTest, AReloadDuringTheCountRestartsItFromSlotA)
{
    settings.EnableMux = 1;
    settings.MuxerSpeed = 6000;
    settings.Cameras[0].MuxerInputs = 1;
    settings.Cameras[1].MuxerInputs = 1;
    MakeArchiveFiles(Folder(0), 1, 0, 0, 3);
    MakeArchiveFiles(Folder(1), 1, 1, 0, 4);
    bool reloaded = false; // outlives the thread, whose display calls read it
    CArchiveThread thread(settings, display, registry);
    display.onText = [&](int id, const std::string& text) {
        if (!reloaded && id == Meter(1) && text == "Reading Archive 2 of 1") {
            reloaded = true;
            thread.PostMessage(WorkerMessage::kReload);
        }
    };
    thread.Resume();
    ASSERT_TRUE(WaitUntil([&] { return settings.Stats.FileCount(1) == 4; }));

    // A's path did not change, so only B is counted again, from its first file.
    EXPECT_EQ(display.TextsOf(Meter(0)).front(), "Reading Archive 1 of 1");
    std::vector<std::string> bTexts = display.TextsOf(Meter(1));
    bTexts.resize(6);
    std::vector<std::string> expected = Reading(2);
    for (const std::string& text : Reading(4))
        expected.push_back(text);
    EXPECT_EQ(bTexts, expected);
    const auto aTexts = display.TextsOf(Meter(0));
    EXPECT_EQ(std::count(aTexts.begin(), aTexts.end(), "Reading Archive 1 of 1"), 1);
    // The thread still running is stopped by its owner going.
}
