#pragma once
// The archive loader: lists the selected camera's archive on a thread of its own so the
// window stays usable while a large folder is read. It fills the window's ArchiveList,
// has the oldest image shown as soon as it is listed, reports progress in the second
// status line and sets up the trackbar at the end.
//
// Messages (posted from any thread): WM_LOADER_SCAN lists the window's current camera,
// or, while a listing runs, restarts it after the current entry; WM_LOADER_QUIT ends the
// thread, at once when idle, after the current entry while listing.
//
// The loader reaches the window only through a LoaderLink, which the window revokes when
// it goes: a loader stuck in a hung listing may then outlive the window without ever
// touching it again.

#include "viewer/archive_list.h"
#include "viewer/archive_names.h"
#include "viewer/loader_link.h"

#include <QDeadlineTimer>
#include <QEvent>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class LoaderQThread;

// How long the window waits for the loader to end once it has asked it to quit.
inline constexpr int kLoaderQuitWaitMs = 5000;

// The camera the window has selected: its archive folder (no trailing "/"), number and
// slot letter.
struct ScanRequest {
    std::string folder;
    int cameraNumber = 0;
    char slotLetter = ' ';
};

// Reads the names of a camera's archive files in a folder, in the folder's own order
// (ReadArchiveNames); it may block as long as the file system does.
using ArchiveNameReader =
    std::function<std::vector<std::string>(const std::string& folder, int cameraNumber, char slotLetter)>;

// What the loader needs of the window. Called on the loader's thread; the window hands
// every call on to its own thread and never blocks the loader.
class LoaderWindow {
public:
    virtual ~LoaderWindow() = default;
    // The window's selection as it is now; none when it cannot be read (its lock's wait
    // expired), and the listing is then skipped.
    virtual std::optional<ScanRequest> CurrentScanRequest() = 0;
    virtual ArchiveList& List() = 0;
    // The second status line.
    virtual void SetLoaderStatus(const std::string& text) = 0;
    // Show the current image as it was when the list held listedCount names: 1 when the
    // oldest image has just been listed, 0 when the listing found nothing.
    virtual void ShowListedImage(int listedCount) = 0;
    // The listing is complete: trackbar range 0..count − 1 and position 0.
    virtual void ListingCompleted(int count) = 0;
};

// The loader's message handler; it lives on the loader's thread.
class CLoadThread : public QObject {
    Q_OBJECT
public:
    static constexpr QEvent::Type WM_LOADER_SCAN = static_cast<QEvent::Type>(QEvent::User + 201);
    static constexpr QEvent::Type WM_LOADER_QUIT = static_cast<QEvent::Type>(QEvent::User + 202);

    CLoadThread(std::shared_ptr<LoaderLink> window, ArchiveNameReader readNames)
        : window_(std::move(window)), readNames_(std::move(readNames))
    {
    }

    bool event(QEvent* event) override;

private:
    void RunListing();
    // One pass over the current selection. A revoked link ends the thread: the window
    // is gone.
    enum class PassEnd { Completed, Restart, Stop };
    PassEnd ListOnce();

    const std::shared_ptr<LoaderLink> window_;
    const ArchiveNameReader readNames_;
    // Loader thread only: nested messages set them while a listing runs.
    bool listing_ = false;
    bool restartRequested_ = false;
    bool stopRequested_ = false;
};

// Owns the loader's thread and handler: starts them, posts their messages and waits for
// the end. Created and destroyed on the window thread; PostScan, PostQuit and the waits
// may be called from any thread.
//
// Destroying it revokes the window's link and waits for the thread only for what is
// left of the kLoaderQuitWaitMs that followed the first PostQuit, so the window waits
// for the loader once. A thread still running then (a listing stuck in the file system)
// is left to end on its own and frees itself afterwards.
class LoaderThread {
public:
    explicit LoaderThread(LoaderWindow& window, ArchiveNameReader readNames = ReadArchiveNames);
    ~LoaderThread();
    LoaderThread(const LoaderThread&) = delete;
    LoaderThread& operator=(const LoaderThread&) = delete;

    void PostScan();
    // The first quit starts the kLoaderQuitWaitMs the window gives the loader.
    void PostQuit();
    // Waits up to waitMs for the thread to end; true when it has.
    bool Wait(int waitMs);
    // Waits until the thread has ended or the kLoaderQuitWaitMs after the first PostQuit
    // have passed (at once when there was none); true when it has ended.
    bool WaitAfterQuit();

private:
    QDeadlineTimer QuitDeadline();

    const std::shared_ptr<LoaderLink> window_;
    std::unique_ptr<LoaderQThread> thread_;
    std::mutex quitMutex_;
    QDeadlineTimer quitDeadline_; // guarded by quitMutex_; set by the first PostQuit
    bool quitPosted_ = false;     // guarded by quitMutex_
};
