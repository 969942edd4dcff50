#include "ostrevo/workers/worker_registry.h"

#include "common/lock_wait.h"
#include "ostrevo/workers/worker_messages.h"
#include "ostrevo/workers/worker_thread.h"

#include <algorithm>

std::vector<WorkerThread*>& WorkerRegistry::List(WorkerGroup group)
{
    return group == WorkerGroup::Archive ? archiveWorkers_ : imageWorkers_;
}

bool WorkerRegistry::Add(WorkerGroup group, WorkerThread* worker)
{
    if (stopping_.load())
        return false;
    const auto lock = LockWithWait(mutex_);
    if (!lock || stopping_.load())
        return false;
    List(group).push_back(worker);
    return true;
}

void WorkerRegistry::Remove(WorkerGroup group, WorkerThread* worker)
{
    if (stopping_.load())
        return;
    const auto lock = LockWithWait(mutex_);
    if (!lock || stopping_.load())
        return;
    auto& list = List(group);
    if (auto it = std::find(list.begin(), list.end(), worker); it != list.end())
        list.erase(it);
}

std::optional<size_t> WorkerRegistry::Count(WorkerGroup group) const
{
    const auto lock = LockWithWait(mutex_);
    if (!lock)
        return std::nullopt;
    return group == WorkerGroup::Archive ? archiveWorkers_.size() : imageWorkers_.size();
}

bool WorkerRegistry::StopAll(std::chrono::milliseconds waitPerWorker)
{
    {
        // The flag is set even when the lock cannot be had: a stop must never be lost.
        // Adds and removes check it again under the lock, so the lists are frozen from
        // here on either way.
        [[maybe_unused]] const auto lock = LockWithWait(mutex_);
        stopping_.store(true);
    }
    bool allEnded = true;
    for (auto* list : {&archiveWorkers_, &imageWorkers_}) {
        for (WorkerThread* worker : *list)
            worker->PostMessage(WorkerMessage::kStop);
        for (WorkerThread* worker : *list)
            allEnded = worker->Wait(waitPerWorker) && allEnded;
    }
    return allEnded;
}
