/*
 * Plays one camera's archive: Go stores the selection and has the loader scan it, while stepping,
 * seeking, searching and the playback timer set the position and end in ShowCurrentImage. That
 * method settles the position against the list, decodes the file and hands the result to the view.
 * Loader calls that touch the view or the position are posted to the window thread, so neither
 * needs a lock. Shutdown runs from StartShutdown through a waiting thread and a timer to
 * ShutdownEnded.
 */
#include "viewer/player_model.h"

#include "common/archive_layout.h"
#include "common/registry_store.h"
#include "common/size_text.h"
#include "common/user_messages.h"
#include "viewer/camera_archives.h"
#include "viewer/file_facts.h"
#include "viewer/image_time.h"
#include "common/text_format.h"
#include "viewer/viewer_inputs.h"

#include <QTimerEvent>

#include <algorithm>

namespace {

constexpr int kShutdownPeriodMs = 100;

void ShowWarning(UserMessages& messages, const char* text, const char* caption)
{
    messages.Show(text, caption, MessageIcon::Warning);
}

} // namespace

// The loader is created last, when the selection, list and status it reaches through LoaderWindow
// already exist. The base is private, so the conversion to it has to be made inside the class.
PlayerModel::PlayerModel(CRegistryStore& store, UserMessages& messages, PlayerView& view, ArchiveNameReader readNames)
    : store_(store), messages_(messages), view_(view),
      loader_(std::make_unique<LoaderThread>(static_cast<LoaderWindow&>(*this), std::move(readNames)))
{
}

PlayerModel::~PlayerModel()
{
    // The waiter's thread uses loader_, so it must have finished before the pointer is reset.
    if (closingWaiter_.joinable())
        closingWaiter_.join();
    loader_.reset();
}

std::vector<std::string> PlayerModel::CamerasWithArchives()
{
    return ::CamerasWithArchives(store_);
}

// A wait for the selection's lock that expires (it never should: it is held for one
// copy) skips the command, as every shared lock of the programs does.
void PlayerModel::Go(const QString& cameraText)
{
    if (cameraText.size() < 2)
        return; // counted in characters, not in the bytes of their encoding
    const CameraChoice choice = ParseCameraText(cameraText.toStdString());
    if (choice.kind == CameraChoice::Kind::TooShort)
        return;
    if (choice.kind == CameraChoice::Kind::Invalid) {
        ShowWarning(messages_, "View Camera Number Must between 1A and 99H", "Invalid Value");
        return;
    }
    if (!selection_.Update([&choice](ScanRequest& selection) {
            selection.cameraNumber = choice.cameraNumber;
            selection.slotLetter = choice.slotLetter;
        }))
        return;
    const std::optional<std::string> path = ReadArchivePath(store_, choice.cameraNumber, choice.slotLetter);
    if (!path) {
        ShowWarning(messages_, "No Archive Found for Selected Camera", "Archive Does Not Exist");
        return;
    }
    if (!selection_.Update([&path](ScanRequest& selection) { selection.folder = WithoutTrailingSeparators(*path); }))
        return;
    // Posted only once the folder is stored, because the loader reads the selection from its own
    // thread through CurrentScanRequest.
    loader_->PostScan();
}

bool PlayerModel::CameraSelected()
{
    const std::optional<ScanRequest> selection = selection_.Read();
    if (!selection)
        return false;
    // Camera number 0 stands for no selection. An expired lock wait above also gives false, but
    // without a message.
    if (selection->cameraNumber == 0) {
        ShowWarning(messages_, "Select a Camera and Click \"Go\"", "No Archive Loaded");
        return false;
    }
    return true;
}

void PlayerModel::PlayOrStop(const std::string& frameDelayText)
{
    if (!CameraSelected())
        return;
    if (IsPlaying()) {
        StopPlayback();
        return;
    }
    view_.ShowPlaying(true);
    frameDelayMs_ = FrameDelayMs(frameDelayText);
    // Shows the delay as it was parsed, so the person sees the value in use rather than the text
    // typed.
    view_.ShowFrameDelay(FrameDelayText(frameDelayMs_));
    // A delay of 0 or less plays at the timer's fastest.
    playbackTimerId_ = startTimer(std::max(frameDelayMs_, 0), Qt::PreciseTimer);
}

void PlayerModel::StopPlayback()
{
    // Shutdown also calls this when nothing plays, and then there is no timer to kill. The id must
    // return to 0 because IsPlaying is derived from it.
    if (playbackTimerId_ != 0)
        killTimer(playbackTimerId_);
    playbackTimerId_ = 0;
    view_.ShowPlaying(false);
}

void PlayerModel::ToggleDirection()
{
    // A running playback turns round at its next tick, since the timer reads this flag each time.
    forward_ = !forward_;
    view_.ShowDirection(forward_);
}

void PlayerModel::FrameStep(int delta)
{
    if (!CameraSelected())
        return;
    const int count = archiveList_.Count();
    position_ += delta;
    // Keeps the step inside the list: with 10 images, a step of 1 from position 9 reaches 10 and
    // is put back to 9, and a step of -1 from 1 stays at 0.
    if (position_ >= count || position_ <= 0)
        position_ = delta < 0 ? 0 : count - 1;
    ShowCurrentImage();
}

void PlayerModel::SeekTo(int position)
{
    // Stored unchecked; ShowCurrentImage replaces it with the position the list gives back.
    position_ = position;
    ShowCurrentImage();
}

bool PlayerModel::GoToTime(int64_t timeValue)
{
    const int nearest = archiveList_.NearestTo(timeValue);
    // CameraSelected is tested first so that its message appears even when the list has no nearest
    // image. A negative index means there is none.
    if (!CameraSelected() || nearest < 0)
        return false;
    position_ = nearest;
    ShowCurrentImage();
    return true;
}

bool PlayerModel::GoToMotion(int direction)
{
    if (!CameraSelected())
        return false;
    const std::optional<int> next = archiveList_.NextMotion(position_, direction);
    if (!next)
        return false;
    // The position changes only when a motion was found, so a failed search leaves the image shown
    // as it is.
    position_ = *next;
    ShowCurrentImage();
    return true;
}

std::string PlayerModel::Folder()
{
    const std::optional<ScanRequest> selection = selection_.Read();
    return selection ? selection->folder : std::string();
}

std::string PlayerModel::TimeTextAt(int position) const
{
    const std::optional<uint32_t> time = archiveList_.TimeAt(position);
    return time ? ImageTimeText(*time) : std::string();
}

void PlayerModel::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == shutdownTimerId_) {
        StopPlayback();
        // Killed at its first tick, so ShutdownEnded is emitted once. Playback is stopped before
        // the signal, so its receivers find the player idle.
        killTimer(shutdownTimerId_);
        shutdownTimerId_ = 0;
        Q_EMIT ShutdownEnded();
        return;
    }
    if (event->timerId() != playbackTimerId_) {
        QObject::timerEvent(event);
        return;
    }
    const int count = archiveList_.Count();
    position_ += forward_ ? 1 : -1;
    // With 10 images, forward playback shows 9 and stops at the following tick, when 10 is put
    // back to 9. Backward playback stops as soon as it reaches 0.
    if (position_ >= count || position_ <= 0) {
        StopPlayback();
        position_ = forward_ ? count - 1 : 0;
    }
    ShowCurrentImage();
}

void PlayerModel::ShowCurrentImage()
{
    // Position, name and count come from one call, so they describe the same pick even while the
    // loader is adding names.
    const ArchiveList::Pick pick = archiveList_.At(position_);
    position_ = pick.position;
    const std::optional<ScanRequest> selection = selection_.Read();
    if (!selection)
        return;
    if (pick.count == 0) {
        view_.ShowNoImage();
        view_.SetTrackbarPosition(0);
        view_.SetImageStatus(
            StringPrintf(" No Images In Camera Archive %d%c", selection->cameraNumber, selection->slotLetter));
        Q_EMIT CurrentImageShown(position_);
        return;
    }

    const std::string path = ArchiveEntryPath(selection->folder, pick.name);
    const FileFacts facts = ReadFileFacts(path);
    // Positions count from 0 and the text from 1: position 0 reads "Image: 1".
    view_.SetImageStatus(StringPrintf(" Image: %d, On Camera: %d%c, Size: %s, %s", position_ + 1, selection->cameraNumber,
                                    selection->slotLetter, FormatSizeText(facts.sizeBytes).c_str(),
                                    facts.timeText.c_str()));
    // The range goes first, so that a position beyond the previous end already fits when it is
    // set.
    view_.SetTrackbarRange(pick.count - 1);
    view_.SetTrackbarPosition(position_);

    DecodedImage image = LoadJpegFile(path, PixelLayout::PaddedBgr);
    if (image.status == JpegLoadStatus::OutOfMemory)
        messages_.Show("JpegFile :\nOut of memory", kViewerTitle, MessageIcon::Error);
    // A size of 0 by 0 means that not even the header could be read. An image with a size but no
    // pixels still goes to ShowImage, so the layout takes its size.
    if (image.width == 0 && image.height == 0)
        view_.ShowNoImage();
    else
        view_.ShowImage(std::move(image));
    Q_EMIT CurrentImageShown(position_);
}

// The loader ends after its current entry; a waiter gives it up to five seconds, then
// the shutdown timer ends the shutdown, so the window never waits without a limit. Those
// five seconds are all the loader gets: destroying it afterwards does not wait again.
void PlayerModel::StartShutdown()
{
    if (closing_)
        return;
    closing_ = true;
    loader_->PostQuit();
    // The wait runs on its own thread to keep the window responsive. It posts back because a
    // QObject's timer can be started only from the thread the object lives in.
    closingWaiter_ = std::jthread([this] {
        loader_->WaitAfterQuit();
        QMetaObject::invokeMethod(
            this, [this] { shutdownTimerId_ = startTimer(kShutdownPeriodMs); }, Qt::QueuedConnection);
    });
}

std::optional<ScanRequest> PlayerModel::CurrentScanRequest()
{
    return selection_.Read();
}

void PlayerModel::SetLoaderStatus(const std::string& text)
{
    bool queue = false;
    loaderStatus_.Update([&](LoaderStatus& status) {
        status.text = text;
        // Queues a call only when none is pending: if three texts arrive before the window thread
        // runs, the first queues the call, the others replace the text, and only the third is
        // shown. An expired wait leaves queue false and drops the text.
        queue = !status.queued;
        status.queued = true;
    });
    if (queue)
        QMetaObject::invokeMethod(this, &PlayerModel::ApplyLoaderStatus, Qt::QueuedConnection);
}

void PlayerModel::ApplyLoaderStatus()
{
    std::string text;
    if (!loaderStatus_.Update([&text](LoaderStatus& status) {
            text = status.text;
            // Cleared under the same lock that copies the text, so a text stored after this copy
            // queues a call of its own.
            status.queued = false;
        }))
        return;
    view_.SetLoaderStatus(text);
}

void PlayerModel::ShowListedImage(int listedCount)
{
    // Runs later on the window thread, with the count captured by value. With a listedCount of 1,
    // a position of 5 or -1 becomes 0.
    QMetaObject::invokeMethod(
        this,
        [this, listedCount] {
            // Clamp as it would have been clamped when the loader saw listedCount names,
            // so the first image found is the oldest whatever the list holds by now.
            if (position_ >= listedCount)
                position_ = listedCount - 1;
            else if (position_ < 0)
                position_ = 0;
            ShowCurrentImage();
        },
        Qt::QueuedConnection);
}

void PlayerModel::ListingCompleted(int count)
{
    QMetaObject::invokeMethod(
        this,
        [this, count] {
            view_.SetTrackbarRange(count - 1);
            view_.SetTrackbarPosition(0);
            // For an empty archive these ask for positions 0 and -1, which hold no image, so both
            // labels become empty.
            const std::optional<uint32_t> first = archiveList_.TimeAt(0);
            const std::optional<uint32_t> last = archiveList_.TimeAt(count - 1);
            view_.ShowTimeRange(first ? ImageTimeText(*first) : std::string(),
                                last ? ImageTimeText(*last) : std::string());
            view_.ShowMotionMarks(archiveList_.Marks());
            // Emitted last, so receivers find the range, labels and marks already updated.
            Q_EMIT ListingDone(count);
        },
        Qt::QueuedConnection);
}
