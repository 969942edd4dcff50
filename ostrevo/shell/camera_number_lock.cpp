#include "ostrevo/shell/camera_number_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace {

// The folder must be ours: a folder another user made could hand us their locks.
bool UsableFolder(const std::string& folder)
{
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

} // namespace

std::string CameraNumberLock::DefaultFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/ostrevo";
    return "/tmp/ostrevo-" + std::to_string(geteuid());
}

std::optional<CameraNumberLock> CameraNumberLock::Acquire(const std::string& lockFolder)
{
    if (!UsableFolder(lockFolder))
        return std::nullopt;
    for (int n = 1; n <= kMaxCameras; ++n) {
        const std::string path = lockFolder + "/camera-" + std::to_string(n) + ".lock";
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return CameraNumberLock(n, fd);
        close(fd);
    }
    return std::nullopt;
}

CameraNumberLock::CameraNumberLock(CameraNumberLock&& other) noexcept
    : number_(std::exchange(other.number_, 0)), fd_(std::exchange(other.fd_, -1))
{
}

CameraNumberLock& CameraNumberLock::operator=(CameraNumberLock&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            close(fd_);
        number_ = std::exchange(other.number_, 0);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

CameraNumberLock::~CameraNumberLock()
{
    if (fd_ >= 0)
        close(fd_); // releases the flock
}

std::string StationWindowTitle(int cameraNumber)
{
    return "Ostrevo " + std::to_string(cameraNumber) + "   ";
}

std::string StationTrayTip(int cameraNumber)
{
    return "Ostrevo " + std::to_string(cameraNumber);
}
