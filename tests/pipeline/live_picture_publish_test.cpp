// The slot's live picture for remote viewers: while someone watches, each processed frame
// publishes the very bytes of the file saved for it (no second encoding), or the frame
// encoded once when no file was saved; nobody watching, nothing is published.

#include "common/archive_layout.h"
#include "ostrevo/base/archive_stats.h"
#include "ostrevo/pipeline/image_saver.h"
#include "support/file_bytes.h"
#include "support/recording_display.h"
#include "support/temp_dir.h"
#include "support/test_frames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace {

// The saver gets this as its clock, so the time it sees is the same on every run and in every
// case.
constexpr std::time_t kNow = 1734188645;

class LivePicturePublishTest : public ::testing::Test {
protected:
    LivePicturePublishTest() : views_(display_), saver_(table_, views_, stats_, display_, [] { return kNow; })
    {
        table_.CameraNumber = 1;
        SlotEntry& entry = table_.slots[0];
        entry.ArchivePath = dir_.Path() + "/";
        entry.StaticPathFile = dir_.File("Cam1A.jpg");
        // The expected bytes for the case without a file are encoded at 80 too, so the two numbers
        // must change together.
        entry.JpegQuality = 80;
        std::mt19937 random(3);
        views_[0].SetImage(test_frames::RandomFrame(64, 48, 24, random), false);
    }

    std::vector<uint8_t> ArchiveBytes() const
    {
        const std::vector<std::string> names = ListArchiveNames(dir_.Path(), 1, 'A');
        return names.empty() ? std::vector<uint8_t>() : ReadFileBytes(dir_.File(names.front()));
    }

    // Members are built in this order and the saver is constructed from the others, so it has to
    // stay last.
    TempDir dir_;
    RecordingDisplay display_;
    SlotTable table_;
    CameraViews views_;
    ArchiveStats stats_;
    ImageSaver saver_;
};

TEST_F(LivePicturePublishTest, WatchersGetTheSavedFilesBytesOrOneEncodingOfTheFrame)
{
    struct Case {
        const char* name;
        int staticSave;
        int archive;
    };
    const Case cases[] = {{"static file", 1, 0}, {"archive", 0, 1}, {"both", 1, 1}, {"no file", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the files of the previous case. ArchiveBytes reads the first name it finds, and
        // an old archive file could otherwise be taken for the new one.
        std::filesystem::remove_all(dir_.Path());
        std::filesystem::create_directories(dir_.Path());
        SlotEntry& entry = table_.slots[0];
        entry.EnableStaticSave = c.staticSave;
        entry.EnableArchving = c.archive;
        LivePicture& live = views_[0].Live();
        const uint64_t before = live.Latest().sequence;
        {
            // The watch lasts only for this inner block, so someone is watching while the frame is
            // processed and nobody is when the result is read.
            const LivePicture::Watch watch = live.StartWatching();
            saver_.DecideSaves(0, false);
        }
        const LivePicture::Picture published = live.Latest();
        // The sequence goes up by exactly one, even when both files are saved, so a frame is
        // published once and not once per file.
        ASSERT_EQ(published.sequence, before + 1);
        ASSERT_TRUE(published.jpeg);
        // With both kinds of saving on, the static file is the reference, and the check at the end
        // requires the archive file to have the same bytes.
        const std::vector<uint8_t> expected = c.staticSave ? ReadFileBytes(entry.StaticPathFile)
            : c.archive                                    ? ArchiveBytes()
                                                           : EncodeFrameJpeg(*views_[0].Image(), 80).value();
        EXPECT_EQ(*published.jpeg, expected);
        if (c.staticSave && c.archive) {
            EXPECT_EQ(ArchiveBytes(), expected);
        }
    }
}

TEST_F(LivePicturePublishTest, NobodyWatchingNothingIsPublished)
{
    table_.slots[0].EnableArchving = 1;
    saver_.DecideSaves(0, false);
    EXPECT_EQ(views_[0].Live().Latest().sequence, 0u);
    EXPECT_FALSE(views_[0].Live().Latest().jpeg);
    // The archive file shows that the frame was processed and saved, so the missing publication is
    // due to nobody watching.
    EXPECT_FALSE(ArchiveBytes().empty());
}

} // namespace
