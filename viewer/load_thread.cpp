#include "viewer/load_thread.h"

#include "common/archive_layout.h"
#include "common/lock_wait.h"
#include "common/size_text.h"
#include "viewer/format_text.h"

#include <QCoreApplication>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

class FolderFd {
public:
    explicit FolderFd(const std::string& folder)
        : fd_(open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
    }
    ~FolderFd()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    FolderFd(const FolderFd&) = delete;
    FolderFd& operator=(const FolderFd&) = delete;

    // The size of a listed file; false when it is gone or has become a folder.
    bool FileSize(const std::string& name, int64_t& sizeBytes) const
    {
        struct stat status {};
        if (fd_ < 0 || fstatat(fd_, name.c_str(), &status, 0) != 0 || S_ISDIR(status.st_mode))
            return false;
        sizeBytes = status.st_size;
        return true;
    }

private:
    int fd_;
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
    const ScanRequest request = window_.CurrentScanRequest();
    restartRequested_ = false;
    ArchiveList& list = window_.List();
    list.Clear();
    // A camera without a usable folder lists nothing, never the working folder.
    std::vector<std::string> names = request.folder.empty()
        ? std::vector<std::string>{}
        : readNames_(request.folder, request.cameraNumber, request.slotLetter);
    MoveOldestToFront(names);
    const FolderFd folder(request.folder);

    int count = 0;
    int64_t totalBytes = 0;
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
        window_.SetLoaderStatus(FormatText(" Reading Archive Image %d... %s", count, name.c_str()));
        totalBytes += sizeBytes;
        list.Append(name, sizeBytes);
        if (count == 1)
            window_.ShowListedImage(1);
    }
    if (stopRequested_)
        return PassEnd::Stop;
    if (count == 0)
        window_.ShowListedImage(0);
    if (restartRequested_)
        return PassEnd::Restart;

    window_.SetLoaderStatus(FormatText(" Files in Archive: %d, Size of Archive: %s", count,
                                       FormatSizeText(static_cast<double>(totalBytes)).c_str()));
    window_.ListingCompleted(count);
    return PassEnd::Completed;
}

LoaderThread::LoaderThread(LoaderWindow& window, ArchiveNameReader readNames)
    : thread_(std::make_unique<QThread>()), loader_(std::make_unique<CLoadThread>(window, std::move(readNames)))
{
    thread_->setObjectName(QStringLiteral("archive loader"));
    loader_->moveToThread(thread_.get());
    thread_->start();
}

LoaderThread::~LoaderThread()
{
    if (!thread_->isFinished()) {
        PostQuit();
        if (!Wait(static_cast<int>(kLockWait.count()))) {
            // A listing stuck in the file system (a hung network folder) must not keep
            // the program from ending: the thread and its handler are left to the
            // process's end instead of being destroyed under it.
            [[maybe_unused]] QThread* thread = thread_.release();
            [[maybe_unused]] CLoadThread* loader = loader_.release();
        }
    }
}

void LoaderThread::PostScan()
{
    QCoreApplication::postEvent(loader_.get(), std::make_unique<QEvent>(CLoadThread::WM_LOADER_SCAN).release());
}

void LoaderThread::PostQuit()
{
    QCoreApplication::postEvent(loader_.get(), std::make_unique<QEvent>(CLoadThread::WM_LOADER_QUIT).release());
}

bool LoaderThread::Wait(int waitMs)
{
    return thread_->wait(QDeadlineTimer(waitMs));
}
