// The viewer window offscreen, on a settings store and archives made by the test: the
// camera list, Go, playback both ways, stepping, the trackbar, status lines, the layout
// that follows the image, bad files, restarts and closing.

#include "common/registry_store.h"
#include "common/size_text.h"
#include "listing_gate.h"
#include "support/jpeg_test_files.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"
#include "viewer/camera_archives.h"
#include "viewer/file_facts.h"
#include "viewer/viewer_dlg.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

constexpr const char* kNoCamera = "Select a Camera and Click \"Go\"";
// Used in turn by AddArchive, so the fourth image is red again.
const std::array<std::array<uint8_t, 3>, 3> kColours = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}};

// Index 0 for camera 3B gives "17650000000-Cam3B.jpg". The number keeps its length even for index
// 19999, so name order is index order in the large archive too.
std::string ArchiveName(int index, int camera, char letter)
{
    return std::to_string(1765000000 + index) + "0-Cam" + std::to_string(camera) + letter + ".jpg";
}

// The usual order in a test is AddArchive or AddCamera, then Open, then Load. SetUp makes only the
// store, because the camera list is checked straight after Open and the cameras must be in the
// store by then.
class ViewerDlgTest : public ::testing::Test {
protected:
    void SetUp() override { store_ = std::make_unique<CRegistryStore>(dir_.File("registry.sqlite")); }

    // A slot key with the given ArchivePath, as the station stores it.
    void AddCamera(int camera, char letter, const std::string& archivePath)
    {
        // A second store object on the same file, so choosing a root and opening a key here does
        // not move the one the window uses.
        CRegistryStore writer(store_->FilePath());
        ASSERT_TRUE(writer.SetRootKey(CRegistryStore::kLocalMachine));
        ASSERT_TRUE(writer.OpenKey(CameraSlotKey(camera, letter), true));
        ASSERT_TRUE(writer.WriteString("ArchivePath", archivePath));
    }
    // A camera with an archive of images of the given sizes (one colour each); the
    // folder is stored with its trailing "/".
    std::string AddArchive(int camera, char letter, const std::vector<std::pair<int, int>>& sizes)
    {
        const std::string folder = dir_.File("Camera" + std::to_string(camera) + letter);
        std::filesystem::create_directories(folder);
        // EXPECT instead of ASSERT, because ASSERT needs a function that returns void and this one
        // returns the folder.
        for (size_t i = 0; i < sizes.size(); ++i)
            EXPECT_TRUE(WriteSolidJpeg(folder + "/" + ArchiveName(static_cast<int>(i), camera, letter), sizes[i].first,
                                       sizes[i].second, kColours[i % kColours.size()]));
        AddCamera(camera, letter, folder + "/");
        // Returned without the trailing "/", so tests add their own when they build a file's path.
        return folder;
    }

    // A test can pass its own name reader to control how the listing behaves; the others list the
    // real folder.
    void Open(ArchiveNameReader readNames = ReadArchiveNames)
    {
        window_ = std::make_unique<CViewerDlg>(*store_, messages_, nullptr, std::move(readNames));
        QObject::connect(&window_->Player(), &PlayerModel::CurrentImageShown, [this](int position) {
            shown_.push_back(position);
            // The connection has no receiver object, so the lambda runs in whichever thread emits
            // the signal. One emission outside the window's thread sets the flag for good.
            offWindowThread_ = offWindowThread_ || QThread::currentThread() != window_->thread();
        });
        QObject::connect(&window_->Player(), &PlayerModel::ListingDone, [this](int count) { done_.push_back(count); });
    }
    // Go for a camera and wait for its listing to complete.
    void Load(const std::string& camera)
    {
        Combo().setEditText(QString::fromStdString(camera));
        // Cleared so that the wait below answers to this listing and not an earlier one. shown_
        // keeps its entries, so tests that compare positions clear it after loading.
        done_.clear();
        Button(IDC_GO).click();
        ASSERT_TRUE(WaitUntil([&] { return !done_.empty(); }));
        ASSERT_TRUE(WaitUntil([&] { return !shown_.empty(); }));
    }

    // These accessors dereference the cast result directly: the window must be open, and the id
    // must belong to a control of that type.
    QPushButton& Button(int id) { return *qobject_cast<QPushButton*>(window_->Control(id)); }
    QComboBox& Combo() { return *qobject_cast<QComboBox*>(window_->Control(IDC_CAMERA)); }
    QLineEdit& Delay() { return *qobject_cast<QLineEdit*>(window_->Control(IDC_FRAME_DELAY)); }
    QSlider& Trackbar() { return *qobject_cast<QSlider*>(window_->Control(IDC_POSITION)); }
    std::string Text(int id) { return qobject_cast<QLabel*>(window_->Control(id))->text().toStdString(); }
    std::vector<std::string> ComboItems()
    {
        std::vector<std::string> items;
        for (int i = 0; i < Combo().count(); ++i)
            items.push_back(Combo().itemText(i).toStdString());
        return items;
    }
    std::vector<std::string> MessageTexts()
    {
        std::vector<std::string> texts;
        for (const auto& m : messages_.Shown())
            texts.push_back(m.text);
        return texts;
    }
    // Waits for playback to stop by itself, so the delay field should hold a short time first. It
    // does not check that playback ever began.
    void Play()
    {
        Button(IDC_PLAY).click();
        ASSERT_TRUE(WaitUntil([&] { return !window_->Player().IsPlaying(); }));
    }

    TempDir dir_;
    RecordingMessages messages_;
    std::unique_ptr<CRegistryStore> store_;
    // Declared after the store and the messages it refers to, so it is destroyed before them.
    std::unique_ptr<CViewerDlg> window_;
    std::vector<int> shown_;
    std::vector<int> done_;
    bool offWindowThread_ = false;
};

TEST_F(ViewerDlgTest, CameraListHoldsCamerasWithArchiveFilesOnly)
{
    AddArchive(3, 'B', {{64, 48}, {64, 48}, {64, 48}});
    AddArchive(1, 'A', {{64, 48}}); // exactly one file
    AddArchive(2, 'C', {});        // key and folder, no files
    AddCamera(4, 'D', "x");        // too short to be a folder
    const std::string folderOnly = dir_.File("FolderOnly");
    // A directory with an image's name: it must not count as an archive file, so 5E stays out of
    // the list.
    std::filesystem::create_directories(folderOnly + "/" + ArchiveName(0, 5, 'E'));
    AddCamera(5, 'E', folderOnly + "/");
    Open();

    // 3B was added first but 1A is listed first, so the order comes from the cameras and not from
    // when they were stored. The first entry is also preselected.
    EXPECT_EQ(ComboItems(), (std::vector<std::string>{"1A", "3B"}));
    EXPECT_EQ(Combo().currentText().toStdString(), "1A");
}

TEST_F(ViewerDlgTest, InitialStateAndRefusalsWithoutACamera)
{
    Open();
    EXPECT_EQ(window_->windowTitle().toStdString(), "Ostrevo Archive Viewer");
    EXPECT_EQ(Delay().text().toStdString(), "0.100");
    EXPECT_EQ(Button(IDC_PLAY).text().toStdString(), "&Play");
    EXPECT_EQ(Button(IDC_DIRECTION).text().toStdString(), "&Forward");
    EXPECT_FALSE(window_->Picture().HasImage());
    ASSERT_EQ(window_->actions().size(), 1);
    EXPECT_EQ(window_->actions()[0]->text().toStdString(), "&About Viewer...");

    Button(IDC_PLAY).click();
    window_->Player().FrameStep(1);
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{kNoCamera, kNoCamera}));
    EXPECT_EQ(messages_.Shown()[0].caption, "No Archive Loaded");
    EXPECT_EQ(messages_.Shown()[0].icon, MessageIcon::Warning);
    EXPECT_FALSE(window_->Player().IsPlaying());

    // Letting go of the trackbar without a camera adds no refusal; it only writes the empty text,
    // with 0 in the camera's place.
    window_->TrackbarReleased();
    EXPECT_EQ(Text(IDC_IMAGE_STATUS), " No Images In Camera Archive 0 ");
}

TEST_F(ViewerDlgTest, GoRefusesBadCameraTextsAndChangesNothing)
{
    AddArchive(3, 'B', {{64, 48}});
    Open();
    // "12b" has a lower-case letter, "0A" and "100A" lie outside 1 to 99, and "5I" and "99I" have
    // a letter past H. Load cannot be used for these, as it would wait for a listing that never
    // starts.
    for (const char* text : {"12b", "0A", "100A", "5I", "99I", "A"}) {
        Combo().setEditText(text);
        Button(IDC_GO).click();
    }
    ASSERT_EQ(messages_.Shown().size(), 5u); // "A" alone is too short: nothing
    for (const auto& m : messages_.Shown()) {
        EXPECT_EQ(m.text, "View Camera Number Must between 1A and 99H");
        EXPECT_EQ(m.caption, "Invalid Value");
        EXPECT_EQ(m.icon, MessageIcon::Warning);
    }
    Button(IDC_PLAY).click(); // still no camera
    EXPECT_EQ(MessageTexts().back(), kNoCamera);

    Combo().setEditText("4A"); // valid, but no key
    Button(IDC_GO).click();
    EXPECT_EQ(MessageTexts().back(), "No Archive Found for Selected Camera");
    EXPECT_EQ(messages_.Shown().back().caption, "Archive Does Not Exist");
}

TEST_F(ViewerDlgTest, GoLoadsTheArchiveAndShowsTheOldestImage)
{
    const std::string folder = AddArchive(3, 'B', {{64, 48}, {80, 60}, {96, 72}});
    Open();
    Load("3B");

    EXPECT_EQ(done_, std::vector<int>{3});
    EXPECT_FALSE(offWindowThread_); // the loader asks; the window shows
    EXPECT_EQ(window_->Player().Position(), 0);
    EXPECT_TRUE(window_->Picture().HasImage());
    EXPECT_EQ(window_->Picture().Descriptor().biWidth, 64);
    // A negative height in a bitmap header means that the rows run from the top down.
    EXPECT_EQ(window_->Picture().Descriptor().biHeight, -48);
    EXPECT_EQ(Trackbar().maximum(), 2);
    EXPECT_EQ(Trackbar().value(), 0);

    const std::string first = folder + "/" + ArchiveName(0, 3, 'B');
    const FileFacts facts = ReadFileFacts(first);
    ASSERT_EQ(facts.timeText.size(), 25u) << facts.timeText; // ctime: 24 characters and a newline
    EXPECT_EQ(Text(IDC_IMAGE_STATUS),
              " Image: 1, On Camera: 3B, Size: " + FormatSizeText(std::filesystem::file_size(first)) + ", " + facts.timeText);
    // The loader's line gives the sum of the file sizes on disk, so it is added up here in the
    // same way before formatting.
    int64_t total = 0;
    for (int i = 0; i < 3; ++i)
        total += static_cast<int64_t>(std::filesystem::file_size(folder + "/" + ArchiveName(i, 3, 'B')));
    EXPECT_EQ(Text(IDC_LOADER_STATUS), " Files in Archive: 3, Size of Archive: " + FormatSizeText(static_cast<double>(total)));
}

TEST_F(ViewerDlgTest, EmptyArchiveShowsItsText)
{
    AddArchive(2, 'C', {});
    Open();
    // Load also waits for a shown position, so an empty archive must still signal one although it
    // has no image.
    Load("2C");
    EXPECT_EQ(Text(IDC_IMAGE_STATUS), " No Images In Camera Archive 2C");
    EXPECT_EQ(Text(IDC_LOADER_STATUS), " Files in Archive: 0, Size of Archive: 0.00 KB");
    EXPECT_FALSE(window_->Picture().HasImage());
}

TEST_F(ViewerDlgTest, PlaybackForwardsAndBackwardsStopsAtTheEnds)
{
    AddArchive(3, 'B', {{64, 48}, {64, 48}, {64, 48}});
    Open();
    Load("3B");
    // 10 ms per frame keeps both playbacks short.
    Delay().setText("0.01");

    shown_.clear();
    Play();
    // From position 0 the ticks show 1 and 2, and one more tick shows 2 again and stops.
    // Backwards, below, there is no such repeat: playback ends on reaching 0.
    EXPECT_EQ(shown_, (std::vector<int>{1, 2, 2}));
    EXPECT_EQ(window_->Player().Position(), 2);
    EXPECT_EQ(Button(IDC_PLAY).text().toStdString(), "&Play");
    EXPECT_TRUE(Delay().isEnabled());

    Button(IDC_DIRECTION).click();
    EXPECT_EQ(Button(IDC_DIRECTION).text().toStdString(), "&Reverse");
    shown_.clear();
    Play();
    EXPECT_EQ(shown_, (std::vector<int>{1, 0}));
    EXPECT_EQ(window_->Player().Position(), 0);

    Button(IDC_DIRECTION).click();
    EXPECT_EQ(Button(IDC_DIRECTION).text().toStdString(), "&Forward");
}

TEST_F(ViewerDlgTest, PlayAndStopToggleTheButtonAndTheDelayField)
{
    AddArchive(3, 'B', {{64, 48}, {64, 48}, {64, 48}});
    Open();
    Load("3B");
    // Five seconds between frames, so playback cannot reach the end before the second click stops
    // it.
    Delay().setText("5");
    Button(IDC_PLAY).click();
    EXPECT_TRUE(window_->Player().IsPlaying());
    EXPECT_EQ(Button(IDC_PLAY).text().toStdString(), "&Stop");
    // The delay is read when playback starts, and its field stays locked until playback stops.
    EXPECT_FALSE(Delay().isEnabled());
    Button(IDC_PLAY).click();
    EXPECT_FALSE(window_->Player().IsPlaying());
    EXPECT_EQ(Button(IDC_PLAY).text().toStdString(), "&Play");
    EXPECT_TRUE(Delay().isEnabled());
}

TEST_F(ViewerDlgTest, FrameDelayTextIsReadAndWrittenBack)
{
    AddArchive(3, 'B', {{64, 48}});
    Open();
    Load("3B");
    struct Case {
        const char* text;
        int delayMs;
        const char* rewritten;
    };
    // The text is read as seconds and cut to whole milliseconds, and the field is rewritten from
    // that number: "0.0199" becomes 19 and then "0.019". Text without a number counts as 0, and a
    // negative value is kept as it is.
    for (const Case& c : {Case{"0.25", 250, "0.250"}, Case{"abc", 0, "0.000"}, Case{"0.0199", 19, "0.019"},
                          Case{"-0.5", -500, "-0.500"}}) {
        Delay().setText(c.text);
        Play(); // one image: stops at the first tick, at whatever delay
        EXPECT_EQ(window_->Player().FrameDelay(), c.delayMs) << c.text;
        EXPECT_EQ(Delay().text().toStdString(), c.rewritten) << c.text;
    }
}

TEST_F(ViewerDlgTest, SteppingAndTheTrackbarStayInsideTheArchive)
{
    AddArchive(3, 'B', {{64, 48}, {64, 48}, {64, 48}});
    Open();
    Load("3B");

    // At the first image a step back changes nothing; the same holds for a step forward from the
    // last one, below.
    window_->Player().FrameStep(-1);
    EXPECT_EQ(window_->Player().Position(), 0);
    window_->Player().FrameStep(1);
    window_->Player().FrameStep(1);
    EXPECT_EQ(window_->Player().Position(), 2);
    EXPECT_EQ(Trackbar().value(), 2);
    window_->Player().FrameStep(1);
    EXPECT_EQ(window_->Player().Position(), 2);
    EXPECT_EQ(Text(IDC_IMAGE_STATUS).rfind(" Image: 3, On Camera: 3B, Size: ", 0), 0u);

    // Through the controls: the stepper's left arrow, and letting go of the trackbar.
    auto* stepper = qobject_cast<CFrameStepper*>(window_->Control(IDC_STEPPER));
    stepper->LeftArrow().click();
    EXPECT_EQ(window_->Player().Position(), 1);
    stepper->RightArrow().click();
    EXPECT_EQ(window_->Player().Position(), 2);

    // The value is set before the release because the release is expected to seek to it. Value 1
    // is the second image, so the status line says "Image: 2".
    Trackbar().setValue(1);
    QTest::mouseRelease(&Trackbar(), Qt::LeftButton);
    EXPECT_EQ(window_->Player().Position(), 1);
    EXPECT_EQ(Text(IDC_IMAGE_STATUS).rfind(" Image: 2, ", 0), 0u);
}

TEST_F(ViewerDlgTest, LayoutFollowsTheImageSize)
{
    Open();
    // The starting layout is kept because every expected position below is worked out from it.
    const QSize window = window_->size();
    const QRect picture = window_->Picture().geometry();
    const QPoint play = window_->Control(IDC_PLAY)->pos();
    const QRect trackbar = window_->Control(IDC_POSITION)->geometry();

    window_->FitLayoutToImage(640, 480);
    // The picture takes the image's size plus one border pixel on each side, so 640 × 480 needs
    // 642 × 482. The window grows by the same difference, Play moves only sideways, and the
    // trackbar moves down and widens.
    const int dx = 642 - picture.width();
    const int dy = 482 - picture.height();
    EXPECT_EQ(window_->Picture().geometry(), QRect(picture.topLeft(), QSize(642, 482)));
    EXPECT_EQ(window_->size(), window + QSize(dx, dy));
    EXPECT_EQ(window_->Control(IDC_PLAY)->pos(), play + QPoint(dx, 0));
    EXPECT_EQ(window_->Control(IDC_POSITION)->geometry(),
              QRect(trackbar.left(), trackbar.top() + dy, trackbar.width() + dx, trackbar.height()));

    // A width of 2000 is not followed: both dimensions fall back to 320 × 240 plus the border,
    // even though the height of 100 would fit. The expected values again start from the first
    // layout, so repeated calls must not add up their shifts.
    window_->FitLayoutToImage(2000, 100);
    EXPECT_EQ(window_->Picture().size(), QSize(322, 242));
    EXPECT_EQ(window_->size(), window + QSize(322 - picture.width(), 242 - picture.height()));
    EXPECT_EQ(window_->Control(IDC_PLAY)->pos(), play + QPoint(322 - picture.width(), 0));
}

TEST_F(ViewerDlgTest, BadAndVanishedFilesShowTheNoImagePicture)
{
    // File 0 stays intact, so Load has an image to show first. Files 1 to 3 are overwritten before
    // the window opens, and file 4 is removed only after the listing, so all five remain in the
    // archive.
    const std::string folder = AddArchive(6, 'A', {{64, 48}, {64, 48}, {64, 48}, {64, 48}, {64, 48}});
    auto bytes = ReadFileBytes(folder + "/" + ArchiveName(0, 6, 'A'));
    ASSERT_TRUE(WriteFileBytes(folder + "/" + ArchiveName(1, 6, 'A'), {}));
    auto huge = bytes;
    ASSERT_TRUE(PatchFrameSize(huge, 20000, 20000));
    ASSERT_TRUE(WriteFileBytes(folder + "/" + ArchiveName(2, 6, 'A'), huge));
    auto fatal = bytes;
    // The second frame header makes decoding fail after the first one has already given the size,
    // which separates this case from the two before it.
    ASSERT_TRUE(AppendDuplicateFrameHeader(fatal));
    ASSERT_TRUE(WriteFileBytes(folder + "/" + ArchiveName(3, 6, 'A'), fatal));
    Open();
    Load("6A");
    std::filesystem::remove(folder + "/" + ArchiveName(4, 6, 'A')); // pruned after the listing

    window_->Player().FrameStep(1); // zero bytes
    EXPECT_FALSE(window_->Picture().HasImage());
    // A width of 320 is the default descriptor's, so nothing of the previous 64-pixel image is
    // left behind.
    EXPECT_EQ(window_->Picture().Descriptor().biWidth, 320);
    window_->Player().FrameStep(1); // a huge size declared by a tiny file
    EXPECT_FALSE(window_->Picture().HasImage());
    EXPECT_EQ(window_->Picture().Descriptor().biWidth, 320);
    window_->Player().FrameStep(1); // fails after the header: the layout follows the image's size
    EXPECT_FALSE(window_->Picture().HasImage());
    EXPECT_EQ(window_->Picture().Descriptor().biWidth, 64);
    EXPECT_EQ(window_->Picture().size(), QSize(66, 50));
    window_->Player().FrameStep(1); // deleted
    EXPECT_FALSE(window_->Picture().HasImage());
    // A deleted file keeps its place in the archive and still gets a status line, with a size of
    // zero and the text for an unknown time. None of the bad files may raise a message box.
    EXPECT_EQ(Text(IDC_IMAGE_STATUS), std::string(" Image: 5, On Camera: 6A, Size: 0.00 KB, ") + kUnknownFileTime);
    EXPECT_TRUE(messages_.Shown().empty());
}

// Large archives: a restart for another camera, and closing while listing.
class ViewerDlgLargeArchiveTest : public ViewerDlgTest {
protected:
    // Hard links give 20000 directory entries for the cost of one image. The loop starts at 1
    // because entry 0 is the real file.
    void SetUp() override
    {
        ViewerDlgTest::SetUp();
        const std::string folder = AddArchive(1, 'A', {{64, 48}});
        const std::string first = folder + "/" + ArchiveName(0, 1, 'A');
        for (int i = 1; i < kLargeCount; ++i)
            ASSERT_EQ(link(first.c_str(), (folder + "/" + ArchiveName(i, 1, 'A')).c_str()), 0);
        AddArchive(3, 'B', {{64, 48}, {64, 48}, {64, 48}});
    }
    // Large enough for the listing to be still running when a test presses Go again or closes the
    // window.
    static constexpr int kLargeCount = 20000;
};

TEST_F(ViewerDlgLargeArchiveTest, GoForAnotherCameraWhileListingEndsWithThatCamera)
{
    Open();
    Combo().setEditText("1A");
    Button(IDC_GO).click();
    // The first picture is enough to go on. Load would wait for the listing to complete, and then
    // there would be nothing left to interrupt.
    ASSERT_TRUE(WaitUntil([&] { return window_->Picture().HasImage(); }));
    Combo().setEditText("3B");
    Button(IDC_GO).click();
    // Only the last count matters: the test leaves open whether the interrupted listing of 1A
    // reports one as well.
    ASSERT_TRUE(WaitUntil([&] { return !done_.empty() && done_.back() == 3; }));
    EXPECT_EQ(window_->Player().Archive().Count(), 3);
    EXPECT_EQ(window_->Player().Archive().At(0).name, ArchiveName(0, 3, 'B'));
    EXPECT_EQ(Text(IDC_LOADER_STATUS).rfind(" Files in Archive: 3, ", 0), 0u);
}

TEST_F(ViewerDlgLargeArchiveTest, CloseWhileListingEndsTheWindow)
{
    Open();
    window_->show();
    Load("3B");
    Combo().setEditText("1A");
    Button(IDC_GO).click();
    // The name is checked as well as the count, because the archive may still hold the entries of
    // 3B until the new listing replaces them.
    ASSERT_TRUE(WaitUntil([&] { return window_->Player().Archive().Count() > 0 && window_->Player().Archive().At(0).name == ArchiveName(0, 1, 'A'); }));
    window_->reject();
    EXPECT_TRUE(window_->isVisible()); // ends through the shutdown timer, not at once
    ASSERT_TRUE(WaitUntil([&] { return !window_->isVisible(); }));
    EXPECT_EQ(window_->result(), QDialog::Rejected);
}

// The listing hangs (an unreachable network folder) when the window is closed: the
// window still ends, and the loader, left to finish on its own, frees itself once its
// listing returns without reaching the window that is gone.
TEST_F(ViewerDlgTest, CloseWithAHungListingEndsTheWindowAndLeavesTheLoaderBehind)
{
    AddArchive(3, 'B', {{64, 48}, {64, 48}});
    auto gate = std::make_shared<ListingGate>();
    // The name reader handed to the loader shares ownership of the gate, so this weak pointer
    // expires only when the loader's copy is gone. That is how the test sees the loader free
    // itself.
    const std::weak_ptr<ListingGate> loaderAlive = gate;
    Open(GatedNameReader(gate));
    window_->show();
    Combo().setEditText("3B");
    Button(IDC_GO).click();
    // The window must be closed while the loader is inside the reader, not before it gets there.
    ASSERT_TRUE(WaitUntil([&] { return gate->Entered(); }));

    window_->reject();
    ASSERT_TRUE(WaitUntil([&] { return !window_->isVisible(); }));
    EXPECT_EQ(window_->result(), QDialog::Rejected);
    // Destroyed before the gate opens, so the returning listing has no window left to report to.
    window_.reset();

    gate->Release();
    // The test gives up its own share, or the weak pointer could never expire.
    gate.reset();
    ASSERT_TRUE(WaitUntil([&] {
        // Qt's processEvents leaves deferred deletions waiting, so an object freed through
        // deleteLater would stay alive here unless they are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return loaderAlive.expired();
    }));
    EXPECT_TRUE(shown_.empty());
    EXPECT_TRUE(done_.empty());
}

TEST_F(ViewerDlgTest, EscapeAndEnterDoNotCloseTheWindow)
{
    Open();
    window_->show();
    for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        // A plain QDialog rejects on Escape and presses its default button on Enter. The event
        // goes straight to the window, so it does not matter which control has the focus.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(window_.get(), &press);
    }
    // Handles events already queued, so that a close merely posted by the keys would be noticed
    // too.
    QCoreApplication::processEvents();
    EXPECT_TRUE(window_->isVisible());
}

} // namespace
