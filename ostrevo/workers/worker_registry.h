#pragma once
// The station's list of running worker threads, grouped into archive and image workers,
// with the stopping flag that freezes it. Workers add themselves when their thread
// starts and remove themselves when it ends; the stop sequence posts the stop message
// to every listed worker and waits for each thread to end.

#include "common/lock_wait.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

class WorkerThread;

enum class WorkerGroup { Archive, Image };

class WorkerRegistry {
public:
    static constexpr std::chrono::milliseconds kWorkerWait{90000};

    // Refused (false) once the stop sequence has begun.
    bool AddArchiveWorker(WorkerThread* worker) { return Add(WorkerGroup::Archive, worker); }
    bool AddImageWorker(WorkerThread* worker) { return Add(WorkerGroup::Image, worker); }
    bool Add(WorkerGroup group, WorkerThread* worker);

    // Ignored once the stop sequence has begun; an unlisted worker changes nothing.
    void RemoveArchiveWorker(WorkerThread* worker) { Remove(WorkerGroup::Archive, worker); }
    void RemoveImageWorker(WorkerThread* worker) { Remove(WorkerGroup::Image, worker); }
    void Remove(WorkerGroup group, WorkerThread* worker);

    bool IsStopping() const { return stopping_.load(); }

    // Sets the stopping flag, then posts the stop message to every archive worker and
    // waits for each up to waitPerWorker, then the same for the image workers. Runs on a
    // thread of its own, never on the window thread. Returns false when a worker did
    // not end in time (the sequence goes on regardless).
    bool StopAll(std::chrono::milliseconds waitPerWorker = kWorkerWait);

    // The number of listed workers of a group; nothing when the list's lock cannot be had.
    std::optional<size_t> Count(WorkerGroup group) const;

private:
    std::vector<WorkerThread*>& List(WorkerGroup group);

    mutable TimedMutex mutex_;
    std::atomic<bool> stopping_{false};
    std::vector<WorkerThread*> archiveWorkers_;
    std::vector<WorkerThread*> imageWorkers_;
};
