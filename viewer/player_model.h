#pragma once
// The viewer's player, without its window: the selected camera and its archive folder,
// the archive list the loader fills, the position, the direction, the frame delay and
// the playback and shutdown timers. The window presents it through a PlayerView and
// sends it the person's commands; tests drive it without widgets.
//
// Everything here runs on the window thread. The loader reaches the player only through
// the LoaderWindow calls, which hand their work on to this thread as queued calls; the
// selection it reads and the ArchiveList it fills are behind their own locks. It makes
// them through a link that the player's LoaderThread revokes when the player goes; the
// queued calls still pending then go with the player's QObject.

#include "viewer/archive_list.h"
#include "viewer/load_thread.h"
#include "viewer/locked_value.h"
#include "viewer/player_view.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CRegistryStore;
class UserMessages;

// The window's title, also the caption of the player's error messages.
inline constexpr const char* kViewerTitle = "Ostrevo Archive Viewer";

class PlayerModel : public QObject, private LoaderWindow {
    Q_OBJECT
public:
    // The store, the messages and the view must outlive the player. The loader reads
    // the archive's names with readNames.
    PlayerModel(CRegistryStore& store, UserMessages& messages, PlayerView& view,
                ArchiveNameReader readNames = ReadArchiveNames);
    ~PlayerModel() override;
    PlayerModel(const PlayerModel&) = delete;
    PlayerModel& operator=(const PlayerModel&) = delete;

    // "1A" … "99H", in that order, for every camera with an archive file.
    std::vector<std::string> CamerasWithArchives();

    // Commands, as the person gives them.
    // Selects the camera named by the text and has the loader list its archive.
    void Go(const QString& cameraText);
    // Starts playback at the frame delay read from the text, or stops it.
    void PlayOrStop(const std::string& frameDelayText);
    void ToggleDirection();
    void FrameStep(int delta);
    // The trackbar was let go at this position.
    void SeekTo(int position);
    // Shows the image whose save time is nearest to timeValue (seconds since 1970); false
    // when no camera is selected or its archive is empty.
    bool GoToTime(int64_t timeValue);
    // Shows the start of the next motion after (direction 1) or before (−1) the image
    // shown; false when there is none.
    bool GoToMotion(int direction);
    // The local time text of the image at the position (empty outside the archive).
    std::string TimeTextAt(int position) const;
    // The selected camera's archive folder (empty before Go).
    std::string Folder();
    // Shows the image at the current position with its status line (or the empty-archive
    // text) and sets the trackbar to it.
    void ShowCurrentImage();
    // Asks the loader to quit; ShutdownEnded follows once it has (or after five seconds).
    // Later calls do nothing.
    void StartShutdown();

    int Position() const { return position_; }
    int FrameDelay() const { return frameDelayMs_; }
    bool IsForward() const { return forward_; }
    bool IsPlaying() const { return playbackTimerId_ != 0; }
    const ArchiveList& Archive() const { return archiveList_; }

Q_SIGNALS:
    // After every ShowCurrentImage that showed something, with the position shown (−1
    // for an empty archive).
    void CurrentImageShown(int position);
    // After the loader has completed a listing.
    void ListingDone(int count);
    // The shutdown has ended: playback is stopped and the window is to close.
    void ShutdownEnded();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // The loader's latest status text; one queued call at a time carries the newest.
    struct LoaderStatus {
        std::string text;
        bool queued = false;
    };

    // Whether a camera is selected; tells the person when none is.
    bool CameraSelected();
    void StopPlayback();

    // LoaderWindow, called on the loader's thread.
    std::optional<ScanRequest> CurrentScanRequest() override;
    ArchiveList& List() override { return archiveList_; }
    void SetLoaderStatus(const std::string& text) override;
    void ShowListedImage(int listedCount) override;
    void ListingCompleted(int count) override;
    void ApplyLoaderStatus();

    CRegistryStore& store_;
    UserMessages& messages_;
    PlayerView& view_;

    int frameDelayMs_ = 100;
    int position_ = 0;
    bool forward_ = true;
    int playbackTimerId_ = 0;
    int shutdownTimerId_ = 0;
    bool closing_ = false;

    // The selection: written by Go on this thread, read by the loader.
    LockedValue<ScanRequest> selection_;
    ArchiveList archiveList_;
    LockedValue<LoaderStatus> loaderStatus_;

    // Declared last: the loader and the closing waiter use everything above and are
    // ended first.
    std::unique_ptr<LoaderThread> loader_;
    std::jthread closingWaiter_;
};
