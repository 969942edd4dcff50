#pragma once
// A listing of the archive folder that hangs, as one on an unreachable network folder
// does, until the test lets it go; then it reads the folder for real. The loader holds
// the gate through its name reader, so a test that keeps only a weak_ptr to it sees when
// the loader's handler has been freed.

#include "viewer/archive_names.h"
#include "viewer/load_thread.h"

#include <condition_variable>
#include <memory>
#include <mutex>

class ListingGate {
public:
    // Whether a listing is waiting at the gate (or has passed it).
    bool Entered() const
    {
        std::lock_guard lock(mutex_);
        return entered_;
    }
    void Release()
    {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }
    void Pass()
    {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.wait(lock, [this] { return released_; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
};

inline ArchiveNameReader GatedNameReader(std::shared_ptr<ListingGate> gate)
{
    return [gate = std::move(gate)](const std::string& folder, int cameraNumber, char slotLetter) {
        gate->Pass();
        return ReadArchiveNames(folder, cameraNumber, slotLetter);
    };
}
