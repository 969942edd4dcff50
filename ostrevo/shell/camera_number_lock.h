#pragma once
// The station copy's camera number: the first number from 1 to 100 whose lock file
// ($XDG_RUNTIME_DIR/ostrevo/camera-N.lock, else /tmp/ostrevo-<uid>/camera-N.lock) no
// other running copy holds. The lock is held with flock for as long as this object
// lives, and the kernel releases it when the process ends, however it ends.

#include "common/unique_handles.h"

#include <optional>
#include <string>

class CameraNumberLock {
public:
    static constexpr int kMaxCameras = 100;

    // The first free number, or nothing when all are taken (or the lock folder cannot
    // be used).
    static std::optional<CameraNumberLock> Acquire(const std::string& lockFolder = DefaultFolder());
    static std::string DefaultFolder();
    // Makes the lock folder when missing; empty when it can be used, else why not, in
    // words. The folder must be a real folder of this user that no one else can write
    // to: another user's folder could hand us their locks.
    static std::string FolderProblem(const std::string& lockFolder);

    int Number() const { return number_; }

private:
    CameraNumberLock(int number, UniqueFd fd) : number_(number), fd_(std::move(fd)) {}

    int number_ = 0;
    UniqueFd fd_; // closing it releases the flock
};

// "Ostrevo %d   " (three trailing blanks) and "Ostrevo %d".
std::string StationWindowTitle(int cameraNumber);
std::string StationTrayTip(int cameraNumber);
