// The player without its window, on a settings store and archives made by the test:
// Go and the listing, stepping, the trackbar and playback both ways, the refusals
// without a camera, the frame delay and the shutdown. No widget is made.

#include "common/registry_store.h"
#include "recording_player_view.h"
#include "support/jpeg_test_files.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"
#include "viewer/camera_archives.h"
#include "viewer/player_model.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The exact wording that both Play and stepping must show when no camera is loaded. The test
// compares it character by character.
constexpr const char* kNoCamera = "Select a Camera and Click \"Go\"";

// Index 2 gives "17650000020-Cam3B.jpg". Every index used here yields the same number of digits,
// so sorting by name keeps the files in index order, and a file's index is also the position the
// tests expect for it.
std::string ArchiveName(int index)
{
    return std::to_string(1765000000 + index) + "0-Cam3B.jpg";
}

// Camera 3B with three images, each 16 pixels wider than the one before, so the picture
// shown tells which image it is.
class PlayerModelTest : public ::testing::Test {
protected:
    static constexpr int kCount = 3;
    // Positions 0, 1 and 2 give widths of 64, 80 and 96.
    static int WidthOf(int position) { return 64 + 16 * position; }

    // The images and the camera's key are written before the player is made, and both signals are
    // connected before any test can call Go, so no early signal is lost.
    void SetUp() override
    {
        store_ = std::make_unique<CRegistryStore>(dir_.File("registry.sqlite"));
        const std::string folder = dir_.File("Camera3B");
        std::filesystem::create_directories(folder);
        for (int i = 0; i < kCount; ++i)
            ASSERT_TRUE(WriteSolidJpeg(folder + "/" + ArchiveName(i), WidthOf(i), 48, {200, 40, 40}));
        ASSERT_TRUE(store_->SetRootKey(CRegistryStore::kLocalMachine));
        ASSERT_TRUE(store_->OpenKey(CameraSlotKey(3, 'B'), true));
        // The folder is stored with its trailing "/", while the file names above are joined to it
        // with a "/" of their own.
        ASSERT_TRUE(store_->WriteString("ArchivePath", folder + "/"));

        player_ = std::make_unique<PlayerModel>(*store_, messages_, view_);
        QObject::connect(player_.get(), &PlayerModel::CurrentImageShown, [this](int position) { shown_.push_back(position); });
        QObject::connect(player_.get(), &PlayerModel::ListingDone, [this](int count) { done_.push_back(count); });
    }

    // Waits for both signals without assuming which comes first: the listing's end and the first
    // picture are reported separately.
    void Load()
    {
        player_->Go(QStringLiteral("3B"));
        ASSERT_TRUE(WaitUntil([&] { return !done_.empty() && !shown_.empty(); }));
    }
    // The default delay of "0.01" is 10 ms per frame. Playback must still be on when PlayOrStop
    // returns, even from an end position; it stops by itself later, during the wait.
    void PlayToTheEnd(const std::string& delayText = "0.01")
    {
        player_->PlayOrStop(delayText);
        ASSERT_TRUE(player_->IsPlaying());
        ASSERT_TRUE(WaitUntil([&] { return !player_->IsPlaying(); }));
    }

    TempDir dir_;
    RecordingMessages messages_;
    RecordingPlayerView view_;
    std::unique_ptr<CRegistryStore> store_;
    // Declared after the store, the messages and the view it was given, so it is destroyed before
    // them.
    std::unique_ptr<PlayerModel> player_;
    std::vector<int> shown_;
    std::vector<int> done_;
};

TEST_F(PlayerModelTest, GoListsTheArchiveAndShowsTheOldestImage)
{
    EXPECT_EQ(player_->CamerasWithArchives(), std::vector<std::string>{"3B"});
    Load();
    EXPECT_EQ(done_, std::vector<int>{kCount});
    // Exactly one signal: completing the listing must not show the first image a second time.
    EXPECT_EQ(shown_, std::vector<int>{0});
    EXPECT_EQ(player_->Archive().Count(), kCount);
    ASSERT_EQ(view_.pictures.size(), 1u);
    EXPECT_EQ(view_.pictures[0].width, WidthOf(0));
    EXPECT_TRUE(view_.pictures[0].hasPixels);
    // rfind with position 0 is a starts-with test. The text counts images from 1, so position 0
    // reads "Image: 1"; the size and time after the prefix are left unchecked.
    EXPECT_EQ(view_.imageStatus.rfind(" Image: 1, On Camera: 3B, Size: ", 0), 0u) << view_.imageStatus;
    EXPECT_EQ(view_.loaderStatus.rfind(" Files in Archive: 3, Size of Archive: ", 0), 0u) << view_.loaderStatus;
    EXPECT_EQ(view_.trackbarLast, kCount - 1);
    EXPECT_EQ(view_.trackbarPosition, 0);
    EXPECT_TRUE(messages_.Shown().empty());
}

TEST_F(PlayerModelTest, WithoutACameraPlayAndStepRefuseAndTheTrackbarShowsTheEmptyText)
{
    // Each refusal gives one message box, in call order, and the view is never told that playback
    // began.
    player_->PlayOrStop("0.1");
    player_->FrameStep(1);
    ASSERT_EQ(messages_.Shown().size(), 2u);
    for (const ShownMessage& message : messages_.Shown()) {
        EXPECT_EQ(message.text, kNoCamera);
        EXPECT_EQ(message.caption, "No Archive Loaded");
        EXPECT_EQ(message.icon, MessageIcon::Warning);
    }
    EXPECT_FALSE(player_->IsPlaying());
    EXPECT_TRUE(view_.playing.empty());

    // Unlike Play and stepping, seeking without a camera shows no message box: it writes the empty
    // text, shows the no-image picture and reports position -1.
    player_->SeekTo(5);
    EXPECT_EQ(view_.imageStatus, " No Images In Camera Archive 0 ");
    ASSERT_EQ(view_.pictures.size(), 1u);
    EXPECT_FALSE(view_.pictures[0].hasPixels);
    EXPECT_EQ(shown_, std::vector<int>{-1});
}

// Stepping, letting go of the trackbar and playing, each from a starting position, in an
// archive of three images: the positions shown and where the player ends.
enum class Move { Step, Seek, Play };

struct MoveCase {
    const char* name;
    int start;
    Move move;
    int value; // the step's delta, the trackbar's position, or the direction (+1 / −1)
    // Must hold at least one position, because the last entry is also the expected final position.
    std::vector<int> shown;
};

// GoogleTest finds this overload by argument type and prints the case's name in failures instead
// of its raw bytes.
void PrintTo(const MoveCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlayerMoveTest : public PlayerModelTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(PlayerMoveTest, StaysInsideTheArchive)
{
    const MoveCase& c = GetParam();
    Load();
    player_->SeekTo(c.start);
    ASSERT_EQ(player_->Position(), c.start);
    // A new player runs forwards, so one toggle turns it backwards. For Play only the sign of
    // value matters.
    if (c.value < 0 && c.move == Move::Play)
        player_->ToggleDirection();
    // Drops what Load and the seek to the start recorded, so the comparisons below see the move
    // alone.
    shown_.clear();
    view_.pictures.clear();
    view_.playing.clear();

    switch (c.move) {
    case Move::Step:
        player_->FrameStep(c.value);
        break;
    case Move::Seek:
        player_->SeekTo(c.value);
        break;
    case Move::Play:
        PlayToTheEnd();
        EXPECT_EQ(view_.playing, (std::vector<bool>{true, false}));
        break;
    }

    EXPECT_EQ(shown_, c.shown);
    const int end = c.shown.back();
    EXPECT_EQ(player_->Position(), end);
    EXPECT_EQ(view_.trackbarPosition, end);
    EXPECT_EQ(view_.imageStatus.rfind(" Image: " + std::to_string(end + 1) + ", On Camera: 3B, ", 0), 0u)
        << view_.imageStatus;
    // One picture for each reported position, repeats included; the last one's width proves which
    // file was decoded, for example 96 for position 2.
    ASSERT_EQ(view_.pictures.size(), c.shown.size());
    EXPECT_EQ(view_.pictures.back().width, WidthOf(end));
    EXPECT_TRUE(messages_.Shown().empty());
}

// Steps and seeks past an end are held at that end and still show its image: 7 becomes 2 and -3
// becomes 0. Forward playback from 0 shows 1 and 2, then 2 again on the tick that stops it.
// Backward playback from 2 stops as soon as it shows 0.
INSTANTIATE_TEST_SUITE_P(
    Moves, PlayerMoveTest,
    ::testing::Values(MoveCase{"StepForward", 0, Move::Step, 1, {1}},
                      MoveCase{"StepBack", 2, Move::Step, -1, {1}},
                      MoveCase{"StepBackFromTheFirst", 0, Move::Step, -1, {0}},
                      MoveCase{"StepForwardFromTheLast", 2, Move::Step, 1, {2}},
                      MoveCase{"SeekInside", 0, Move::Seek, 1, {1}},
                      MoveCase{"SeekBeyondTheEnd", 0, Move::Seek, 7, {2}},
                      MoveCase{"SeekBelowTheStart", 2, Move::Seek, -3, {0}},
                      MoveCase{"PlayForwardShowsTheLastOnceMore", 0, Move::Play, 1, {1, 2, 2}},
                      MoveCase{"PlayForwardFromTheLast", 2, Move::Play, 1, {2}},
                      MoveCase{"PlayBackwardsStopsAtTheFirst", 2, Move::Play, -1, {1, 0}},
                      MoveCase{"PlayBackwardsFromTheFirst", 0, Move::Play, -1, {0}}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

TEST_F(PlayerModelTest, PlayReadsTheFrameDelayAndStopEndsPlayback)
{
    Load();
    // Five seconds is long enough that no tick comes between these calls. The text is read as
    // seconds, kept as 5000 ms and written back with three decimals.
    player_->PlayOrStop("5");
    EXPECT_TRUE(player_->IsPlaying());
    EXPECT_EQ(player_->FrameDelay(), 5000);
    EXPECT_EQ(view_.frameDelay, "5.000");
    player_->PlayOrStop("ignored while playing");
    EXPECT_FALSE(player_->IsPlaying());
    EXPECT_EQ(view_.playing, (std::vector<bool>{true, false}));

    player_->ToggleDirection();
    EXPECT_FALSE(player_->IsForward());
    EXPECT_FALSE(view_.forward);
}

TEST_F(PlayerModelTest, ShutdownStopsPlaybackAndEnds)
{
    Load();
    bool ended = false;
    // The end of the shutdown is a signal of its own, so the test waits for it instead of
    // expecting it when StartShutdown returns.
    QObject::connect(player_.get(), &PlayerModel::ShutdownEnded, [&] { ended = true; });
    player_->PlayOrStop("5");
    player_->StartShutdown();
    player_->StartShutdown(); // a second Close does nothing more
    ASSERT_TRUE(WaitUntil([&] { return ended; }));
    EXPECT_FALSE(player_->IsPlaying());
    EXPECT_EQ(view_.playing.back(), false);
}

} // namespace
