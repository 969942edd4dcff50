// The archive loader on its own thread: listing order and texts, empty and missing
// folders, folders among the files, restarts and quits while a listing runs, and a
// loader left behind in a hung listing.

#include "listing_gate.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"
#include "viewer/load_thread.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

// A LoaderWindow that records the loader's calls. The first progress text can be held
// (the loader waits in it) so a test can post messages while a listing runs.
class RecordingLoaderWindow : public LoaderWindow {
public:
    // May be called while a listing runs: the request is replaced under the lock, and the loader
    // sees it at its next CurrentScanRequest.
    void Select(const std::string& folder, int camera, char letter)
    {
        std::lock_guard lock(mutex_);
        request_ = {folder, camera, letter};
    }
    // The selection's lock cannot be had: CurrentScanRequest gives nothing.
    void SetSelectionReadable(bool readable)
    {
        std::lock_guard lock(mutex_);
        readable_ = readable;
    }
    // Counts the reads that gave nothing as well. For a skipped listing this is the one trace a
    // test can wait for.
    int SelectionReads() const
    {
        std::lock_guard lock(mutex_);
        return selectionReads_;
    }
    // Call it before the scan is posted, or the first text may already have gone through.
    void HoldFirstProgress()
    {
        std::lock_guard lock(mutex_);
        hold_ = true;
    }
    void Release()
    {
        {
            std::lock_guard lock(mutex_);
            hold_ = false;
        }
        // The flag is cleared under the lock first, so the waiting loader finds its condition met
        // when it wakes. Later texts pass without a stop, because hold_ stays false.
        released_.notify_all();
    }
    // True only while the loader waits inside SetLoaderStatus, so a test that sees it knows that a
    // listing is under way and cannot move on.
    bool Held() const
    {
        std::lock_guard lock(mutex_);
        return holding_;
    }

    std::optional<ScanRequest> CurrentScanRequest() override
    {
        std::lock_guard lock(mutex_);
        // Counted before the readable_ check, so that a refused read shows up in SelectionReads.
        ++selectionReads_;
        if (!readable_)
            return std::nullopt;
        return request_;
    }
    // Handed out without mutex_. The tests fill the list before the loader exists and read it once
    // the listing has completed or the loader has ended.
    ArchiveList& List() override { return list_; }
    void SetLoaderStatus(const std::string& text) override
    {
        std::unique_lock lock(mutex_);
        // Recorded before the hold, so the held text is already in Texts.
        texts_.push_back(text);
        if (hold_) {
            holding_ = true;
            // The wait gives up mutex_ while it sleeps; otherwise Select, Held and Release would
            // block on the test's thread and the loader could never be let go.
            released_.wait(lock, [this] { return !hold_; });
            holding_ = false;
        }
    }
    void ShowListedImage(int listedCount) override
    {
        std::lock_guard lock(mutex_);
        shown_.push_back(listedCount);
    }
    void ListingCompleted(int count) override
    {
        std::lock_guard lock(mutex_);
        completed_.push_back(count);
    }

    std::vector<std::string> Texts() const
    {
        std::lock_guard lock(mutex_);
        return texts_;
    }
    std::vector<int> Shown() const
    {
        std::lock_guard lock(mutex_);
        return shown_;
    }
    std::vector<int> Completed() const
    {
        std::lock_guard lock(mutex_);
        return completed_;
    }

private:
    // Guards the fields below except list_; mutable so that the const getters can lock it.
    mutable std::mutex mutex_;
    std::condition_variable released_;
    ScanRequest request_;
    bool readable_ = true;
    int selectionReads_ = 0;
    bool hold_ = false;
    bool holding_ = false;
    ArchiveList list_;
    std::vector<std::string> texts_;
    std::vector<int> shown_;
    std::vector<int> completed_;
};

void WriteBytes(const std::string& path, size_t count)
{
    // The temporary stream is closed at the end of the statement, so the file has its full size
    // before a scan can look at it.
    std::ofstream(path, std::ios::binary) << std::string(count, 'x');
}

class LoadThreadTest : public ::testing::Test {
protected:
    std::string Folder(const std::string& name)
    {
        const std::string path = dir_.File(name);
        std::filesystem::create_directories(path);
        return path;
    }
    // Names read back from the list, in its order.
    std::vector<std::string> ListedNames()
    {
        std::vector<std::string> names;
        for (int i = 0; i < window_.List().Count(); ++i)
            names.push_back(window_.List().At(i).name);
        return names;
    }

    // Members are destroyed in reverse order and each test's loader is a local, so the loader goes
    // first, then the window, then the folder.
    TempDir dir_;
    RecordingLoaderWindow window_;
};

TEST_F(LoadThreadTest, ListsTheCamerasFilesOldestFirstWithTexts)
{
    const std::string folder = Folder("Camera1A");
    WriteBytes(folder + "/17650000010-Cam1A.jpg", 1000);
    WriteBytes(folder + "/17650000000-Cam1A.jpg", 2000);
    WriteBytes(folder + "/17650000001-cam1a.JPG", 500);  // letters compared without case
    WriteBytes(folder + "/17650000000-Cam11A.jpg", 100); // camera 11
    WriteBytes(folder + "/17650000000-Cam1B.jpg", 100);  // slot B
    std::filesystem::create_directories(folder + "/17650000002-Cam1A.jpg"); // a folder
    window_.Select(folder, 1, 'A');

    LoaderThread loader(window_);
    loader.PostScan();
    // Completion is the signal for all checks below; they count on the texts and the shown image
    // having been reported before it.
    ASSERT_TRUE(WaitUntil([&] { return !window_.Completed().empty(); }));

    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"17650000000-Cam1A.jpg", "17650000001-cam1a.JPG",
                                                       "17650000010-Cam1A.jpg"}));
    // 2000 + 500 + 1000 bytes for the three files that match; 3500 / 1024 gives the 3.42 KB in the
    // closing text.
    EXPECT_EQ(window_.List().TotalBytes(), 3500);
    EXPECT_EQ(window_.Texts(),
              (std::vector<std::string>{" Reading Archive Image 1... 17650000000-Cam1A.jpg",
                                        " Reading Archive Image 2... 17650000001-cam1a.JPG",
                                        " Reading Archive Image 3... 17650000010-Cam1A.jpg",
                                        " Files in Archive: 3, Size of Archive: 3.42 KB"}));
    // The window is asked to show an image once, with a count of 1 although three files are
    // listed: at the first entry, not at the end.
    EXPECT_EQ(window_.Shown(), std::vector<int>{1});
    EXPECT_EQ(window_.Completed(), std::vector<int>{3});
}

TEST_F(LoadThreadTest, MissingEmptyAndUnsetFoldersCompleteEmpty)
{
    const std::string empty = Folder("Empty");
    // An unset folder must not list the working folder, even when that holds files.
    const std::string working = Folder("Working");
    // The name matches the camera and slot selected below, so a listing that fell back to the
    // working folder would find it and the count of 0 would fail.
    WriteBytes(working + "/17650000000-Cam2C.jpg", 10);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(working);
    for (const std::string& folder : {dir_.File("Missing"), empty, std::string()}) {
        SCOPED_TRACE(folder);
        // A fresh window for each folder: a completion recorded in an earlier round would end the
        // wait at once. It is declared before the loader so that it outlives it.
        RecordingLoaderWindow window;
        window.Select(folder, 2, 'C');
        LoaderThread loader(window);
        loader.PostScan();
        ASSERT_TRUE(WaitUntil([&] { return !window.Completed().empty(); }));
        EXPECT_EQ(window.List().Count(), 0);
        EXPECT_EQ(window.Texts(), std::vector<std::string>{" Files in Archive: 0, Size of Archive: 0.00 KB"});
        // An empty listing still asks the window to show its image, with count 0, so the window
        // hears of it.
        EXPECT_EQ(window.Shown(), std::vector<int>{0});
        EXPECT_EQ(window.Completed(), std::vector<int>{0});
    }
    std::filesystem::current_path(previous);
}

TEST_F(LoadThreadTest, OneFileIsShownAndCompletesWithOneEntry)
{
    const std::string folder = Folder("One");
    WriteBytes(folder + "/17650000000-Cam5H.jpg", 10);
    window_.Select(folder, 5, 'H');
    LoaderThread loader(window_);
    loader.PostScan();
    ASSERT_TRUE(WaitUntil([&] { return !window_.Completed().empty(); }));
    EXPECT_EQ(window_.Shown(), std::vector<int>{1});
    EXPECT_EQ(window_.Completed(), std::vector<int>{1});
}

// A selection that cannot be read skips the listing: the list and the window keep what
// they had, and the next scan lists as usual.
TEST_F(LoadThreadTest, UnreadableSelectionSkipsTheListing)
{
    const std::string folder = Folder("Camera4D");
    WriteBytes(folder + "/17650000000-Cam4D.jpg", 10);
    window_.Select(folder, 4, 'D');
    window_.List().Append("17640000000-Cam4D.jpg", 7); // from an earlier listing
    window_.SetSelectionReadable(false);
    LoaderThread loader(window_);
    loader.PostScan();
    // The first scan must have read the selection before it is made readable again; otherwise that
    // scan could succeed too and the skip would go untested.
    ASSERT_TRUE(WaitUntil([&] { return window_.SelectionReads() == 1; }));

    window_.SetSelectionReadable(true);
    loader.PostScan();
    ASSERT_TRUE(WaitUntil([&] { return !window_.Completed().empty(); }));
    // One read for each posted scan: a skipped listing is not tried again by itself.
    EXPECT_EQ(window_.SelectionReads(), 2);
    EXPECT_EQ(window_.Shown(), std::vector<int>{1});
    EXPECT_EQ(window_.Completed(), std::vector<int>{1});
    // The entry from the earlier listing is gone, so a scan that does run replaces the list and
    // does not add to it.
    EXPECT_EQ(ListedNames(), std::vector<std::string>{"17650000000-Cam4D.jpg"});
}

TEST_F(LoadThreadTest, UnreadableSelectionLeavesTheListAsItWas)
{
    // The folder is empty, so a listing that ran in spite of the unreadable selection would clear
    // the entry appended below and report a completion of 0.
    window_.Select(Folder("Camera4D"), 4, 'D');
    window_.List().Append("17640000000-Cam4D.jpg", 7);
    window_.SetSelectionReadable(false);
    {
        LoaderThread loader(window_);
        loader.PostScan();
        ASSERT_TRUE(WaitUntil([&] { return window_.SelectionReads() == 1; }));
        loader.PostQuit();
        // Once the thread has ended no late call can arrive, so the empty records below are final.
        ASSERT_TRUE(loader.WaitAfterQuit());
    }
    EXPECT_EQ(ListedNames(), std::vector<std::string>{"17640000000-Cam4D.jpg"});
    EXPECT_TRUE(window_.Texts().empty());
    EXPECT_TRUE(window_.Shown().empty());
    EXPECT_TRUE(window_.Completed().empty());
}

TEST_F(LoadThreadTest, QuitWhileIdleEndsTheThread)
{
    LoaderThread loader(window_);
    loader.PostQuit();
    EXPECT_TRUE(loader.Wait(20000));
}

class LoadThreadWhileListingTest : public LoadThreadTest {
protected:
    void SetUp() override
    {
        large_ = Folder("Large");
        for (int i = 0; i < 20; ++i)
            WriteBytes(large_ + "/" + std::to_string(1765000000 + i) + "0-Cam1A.jpg", 10);
        small_ = Folder("Small");
        WriteBytes(small_ + "/17650000000-Cam3B.jpg", 10);
        WriteBytes(small_ + "/17650000010-Cam3B.jpg", 10);
        window_.Select(large_, 1, 'A');
        // Set before any test creates its loader, so the first listing stops at its first text.
        window_.HoldFirstProgress();
    }

    std::string large_;
    std::string small_;
};

TEST_F(LoadThreadWhileListingTest, NewScanRestartsWithTheNewSelection)
{
    LoaderThread loader(window_);
    loader.PostScan();
    ASSERT_TRUE(WaitUntil([&] { return window_.Held(); }));
    // The new selection is in place before the second scan is posted, and both come before
    // Release, so the loader finds them waiting when it goes on with the large folder.
    window_.Select(small_, 3, 'B');
    loader.PostScan();
    window_.Release();
    ASSERT_TRUE(WaitUntil([&] { return !window_.Completed().empty(); }));

    EXPECT_EQ(window_.Completed(), std::vector<int>{2}); // the large listing never completed
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"17650000000-Cam3B.jpg", "17650000010-Cam3B.jpg"}));
    const auto texts = window_.Texts();
    // At least one text from the large folder, two for the small folder's files and the closing
    // one.
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts.back(), " Files in Archive: 2, Size of Archive: 0.02 KB");
    // The last three texts belong to the small folder, so the third from the end is its first
    // file; the numbering starts again at 1.
    EXPECT_EQ(texts[texts.size() - 3], " Reading Archive Image 1... 17650000000-Cam3B.jpg");
    EXPECT_LT(texts.size(), 20u); // stopped after the entry being listed
}

TEST_F(LoadThreadWhileListingTest, QuitEndsTheThreadWithoutCompletion)
{
    LoaderThread loader(window_);
    loader.PostScan();
    ASSERT_TRUE(WaitUntil([&] { return window_.Held(); }));
    // Posted while the loader is held, so the quit is already waiting when the listing goes on.
    loader.PostQuit();
    window_.Release();
    ASSERT_TRUE(loader.Wait(20000));
    EXPECT_TRUE(window_.Completed().empty());
    EXPECT_LT(window_.List().Count(), 20);
    // The closing text with the totals must be missing: each text has to begin with the progress
    // words, which rfind from position 0 tests.
    for (const std::string& text : window_.Texts())
        EXPECT_EQ(text.rfind(" Reading Archive Image", 0), 0u) << text;
}

// The window goes while the loader hangs in its listing: the loader is left to end on
// its own, and what it lists afterwards never reaches the window.
TEST_F(LoadThreadTest, LoaderLeftInAHungListingNeverReachesTheWindowAgain)
{
    const std::string folder = Folder("Hung");
    WriteBytes(folder + "/17650000000-Cam1A.jpg", 10);
    WriteBytes(folder + "/17650000010-Cam1A.jpg", 10);
    window_.Select(folder, 1, 'A');
    auto gate = std::make_shared<ListingGate>();
    // Does not keep the gate alive, so it expires when the last owner, the name reader held by the
    // loader, is gone.
    const std::weak_ptr<ListingGate> handlerAlive = gate;
    {
        LoaderThread loader(window_, GatedNameReader(gate));
        loader.PostScan();
        // The loader now waits in Pass, before any name is read. The scope then ends with the
        // listing still hanging, so the loader's destructor must return without it.
        ASSERT_TRUE(WaitUntil([&] { return gate->Entered(); }));
    }
    gate->Release();
    // Drops the test's own share of the gate; with it kept, handlerAlive could never expire.
    gate.reset();

    // The thread ends by itself and frees its handler (and with it the name reader).
    ASSERT_TRUE(WaitUntil([&] {
        // Qt carries out deferred deletions through posted events, so each poll sends those queued
        // for this thread.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return handlerAlive.expired();
    }));
    // window_ outlives the loader in this test, so a late call would be recorded here. The folder
    // holds two matching files, so an empty list shows that the released listing left the window
    // alone.
    EXPECT_TRUE(window_.Texts().empty());
    EXPECT_TRUE(window_.Shown().empty());
    EXPECT_TRUE(window_.Completed().empty());
    EXPECT_EQ(window_.List().Count(), 0);
}

} // namespace
