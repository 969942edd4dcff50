#include "viewer/load_thread.h"

#include "common/archive_layout.h"
#include "common/motion_index.h"
#include "common/size_text.h"
#include "common/text_format.h"
#include "common/unique_handles.h"

#include <QCoreApplication>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

// An empty archive path names no folder: nothing in it is listed, least of all the
// working folder.
class FolderFd {
public:
    explicit FolderFd(const std::string& folder)
        : fd_(folder.empty() ? -1 : open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
    }

    // The size of a listed file; false when it is gone or has become a folder.
    bool FileSize(const std::string& name, int64_t& sizeBytes) const
    {
        struct stat status {};
        if (!fd_ || fstatat(fd_.Get(), name.c_str(), &status, 0) != 0 || S_ISDIR(status.st_mode))
            return false;
        sizeBytes = status.st_size;
        return true;
    }

private:
    UniqueFd fd_;
};

} // namespace

bool CLoadThread::event(QEvent* event)
{
    if (event->type() == WM_LOADER_SCAN) {
        if (listing_)
            restartRequested_ = true;
        else
            RunListing();
        return true;
    }
    if (event->type() == WM_LOADER_QUIT) {
        stopRequested_ = true;
        if (!listing_)
            thread()->quit();
        return true;
    }
    return QObject::event(event);
}

void CLoadThread::RunListing()
{
    listing_ = true;
    PassEnd end = PassEnd::Restart;
    while (end == PassEnd::Restart)
        end = ListOnce();
    if (end == PassEnd::Stop)
        thread()->quit();
    listing_ = false;
}

// The names are read first; the oldest is taken out in one pass and listed before the
// rest are sorted, so the first image shows without waiting for the sort; then each
// entry's size is read and the entry added while the progress text moves.
CLoadThread::PassEnd CLoadThread::ListOnce()
{
    std::optional<ScanRequest> request;
    const bool reached = window_->Reach([&request](LoaderWindow& window) {
        request = window.CurrentScanRequest();
        if (request)
            window.List().Clear();
    });
    if (!reached)
        return PassEnd::Stop;
    restartRequested_ = false;
    if (!request)
        return PassEnd::Completed; // the window keeps what it shows
    // A camera without a usable folder lists nothing, never the working folder.
    std::vector<std::string> names = request->folder.empty()
        ? std::vector<std::string>{}
        : readNames_(request->folder, request->cameraNumber, request->slotLetter);
    MoveOldestToFront(names);
    const FolderFd folder(request->folder);

    int count = 0;
    int64_t totalBytes = 0;
    std::vector<std::string> listed;
    listed.reserve(names.size());
    for (size_t index = 0; index < names.size(); ++index) {
        if (index == 1)
            std::sort(names.begin() + 1, names.end(),
                      [](const std::string& a, const std::string& b) { return ArchiveNameLess(a, b); });
        const std::string& name = names[index];
        if (restartRequested_)
            break;
        if (stopRequested_)
            return PassEnd::Stop;
        // Nested scan and quit messages only set the flags above.
        QCoreApplication::sendPostedEvents(this);
        int64_t sizeBytes = 0;
        if (!folder.FileSize(name, sizeBytes))
            continue; // deleted since the folder was read
        ++count;
        totalBytes += sizeBytes;
        listed.push_back(name);
        const std::string status = StringPrintf(" Reading Archive Image %d... %s", count, name.c_str());
        if (!window_->Reach([&](LoaderWindow& window) {
                window.SetLoaderStatus(status);
                window.List().Append(name, sizeBytes);
                if (count == 1)
                    window.ShowListedImage(1);
            }))
            return PassEnd::Stop;
    }
    if (stopRequested_)
        return PassEnd::Stop;
    if (count == 0 && !window_->Reach([](LoaderWindow& window) { window.ShowListedImage(0); }))
        return PassEnd::Stop;
    if (restartRequested_)
        return PassEnd::Restart;

    // The marks are read once the names are known: an index record of an image the listing
    // did not meet is ignored.
    std::vector<MotionMark> marks = JoinMotionRecords(
        listed, ReadMotionIndex(request->folder, request->cameraNumber, request->slotLetter));
    const std::string status = StringPrintf(" Files in Archive: %d, Size of Archive: %s", count,
                                          FormatSizeText(static_cast<double>(totalBytes)).c_str());
    if (!window_->Reach([&](LoaderWindow& window) {
            window.List().SetMotionMarks(std::move(marks));
            window.SetLoaderStatus(status);
            window.ListingCompleted(count);
        }))
        return PassEnd::Stop;
    return PassEnd::Completed;
}

// The loader's thread together with its handler, so that one object ends both. A thread
// the window has stopped waiting for is abandoned: it then deletes itself, on the thread
// that created it, once its event loop has ended.
class LoaderQThread final : public QThread {
public:
    LoaderQThread(std::shared_ptr<LoaderLink> window, ArchiveNameReader readNames)
        : handler_(std::move(window), std::move(readNames))
    {
        setObjectName(QStringLiteral("archive loader"));
        handler_.moveToThread(this);
    }
    // Deleted only once run() is past its event loop (ended, or abandoned and ending), so
    // this wait is for the last few instructions of run().
    ~LoaderQThread() override { wait(); }

    CLoadThread& Handler() { return handler_; }

    // Leaves the thread to end and delete itself; false when it has already ended and
    // the caller is to delete it.
    bool Abandon()
    {
        std::lock_guard lock(endMutex_);
        abandoned_ = !ended_;
        return abandoned_;
    }

protected:
    void run() override
    {
        exec();
        std::lock_guard lock(endMutex_);
        ended_ = true;
        if (abandoned_)
            deleteLater();
    }

private:
    CLoadThread handler_;
    std::mutex endMutex_;
    bool ended_ = false;     // guarded by endMutex_
    bool abandoned_ = false; // guarded by endMutex_
};

LoaderThread::LoaderThread(LoaderWindow& window, ArchiveNameReader readNames)
    : window_(std::make_shared<LoaderLink>(window)),
      thread_(std::make_unique<LoaderQThread>(window_, std::move(readNames)))
{
    thread_->start();
}

LoaderThread::~LoaderThread()
{
    window_->Revoke();
    PostQuit();
    if (!WaitAfterQuit() && thread_->Abandon()) {
        // A listing stuck in the file system (a hung network folder) must not keep the
        // window from going: the thread ends and deletes itself when the listing returns.
        [[maybe_unused]] LoaderQThread* abandoned = thread_.release();
    }
}

void LoaderThread::PostScan()
{
    QCoreApplication::postEvent(&thread_->Handler(), std::make_unique<QEvent>(CLoadThread::WM_LOADER_SCAN).release());
}

void LoaderThread::PostQuit()
{
    {
        std::lock_guard lock(quitMutex_);
        if (!quitPosted_) {
            quitPosted_ = true;
            quitDeadline_ = QDeadlineTimer(kLoaderQuitWaitMs);
        }
    }
    QCoreApplication::postEvent(&thread_->Handler(), std::make_unique<QEvent>(CLoadThread::WM_LOADER_QUIT).release());
}

bool LoaderThread::Wait(int waitMs)
{
    return thread_->wait(QDeadlineTimer(waitMs));
}

bool LoaderThread::WaitAfterQuit()
{
    return thread_->wait(QuitDeadline());
}

QDeadlineTimer LoaderThread::QuitDeadline()
{
    std::lock_guard lock(quitMutex_);
    return quitPosted_ ? quitDeadline_ : QDeadlineTimer(0);
}
