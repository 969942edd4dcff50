/*
 * Gives each running copy its own number by trying the lock files from 1 upwards and keeping the
 * first it can lock. The folder is checked before a lock file in it is opened. The open descriptor
 * moves into the returned object, so the number stays taken until that object is destroyed.
 */
#include "ostrevo/shell/camera_number_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

std::string CameraNumberLock::FolderProblem(const std::string& lockFolder)
{
    if (mkdir(lockFolder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string("it cannot be created (") + std::strerror(errno) + ")";
    // lstat looks at the entry itself; stat would follow a link, and the link test below could
    // never be true.
    struct stat st {};
    if (lstat(lockFolder.c_str(), &st) != 0)
        return std::string("it cannot be read (") + std::strerror(errno) + ")";
    if (S_ISLNK(st.st_mode))
        return "it is a symbolic link";
    if (!S_ISDIR(st.st_mode))
        return "it is not a folder";
    if (st.st_uid != geteuid())
        return "it belongs to another user";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "other users can write to it";
    return {};
}

std::string CameraNumberLock::DefaultFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/ostrevo";
    return "/tmp/ostrevo-" + std::to_string(geteuid());
}

std::optional<CameraNumberLock> CameraNumberLock::Acquire(const std::string& lockFolder)
{
    if (!FolderProblem(lockFolder).empty())
        return std::nullopt;
    for (int n = 1; n <= kMaxCameras; ++n) {
        const std::string path = lockFolder + "/camera-" + std::to_string(n) + ".lock";
        // Without O_CLOEXEC a program started from this process would inherit the descriptor and
        // could keep the lock after the station ends.
        UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (fd && flock(fd.Get(), LOCK_EX | LOCK_NB) == 0)
            return CameraNumberLock(n, std::move(fd));
    }
    return std::nullopt;
}

std::string StationWindowTitle(int cameraNumber)
{
    return "Ostrevo " + std::to_string(cameraNumber) + "   ";
}

std::string StationTrayTip(int cameraNumber)
{
    return "Ostrevo " + std::to_string(cameraNumber);
}
