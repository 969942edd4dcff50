#pragma once
// The archive keeper's worker thread: at start it copies the settings and counts every
// active slot's archive, then every 200 ms plus the length of a pass it reports each
// active archive, deletes the oldest files beyond the slot's limit and holds the
// free-space floor of the archives' disks (ArchiveKeeper).
// The stop and reload messages only set flags; the next timer tick, or the next pump
// inside a pass, acts on them. The timer is killed at every tick and armed again only
// at the end of a pass, so passes never overlap.
//
// Created and destroyed on the station's control thread; it reads the settings under
// SettingsLock, the statistics under their own locks, and writes the display from its
// own thread.

#include "ostrevo/archive/archive_keeper.h"
#include "ostrevo/workers/worker_thread.h"

class CArchiveThread final : public WorkerThread {
public:
    static constexpr int kTimerPeriodMs = 200;

    // storePath: the settings store the free-space floor and the other station copies'
    // archives are read from (FloorSources).
    CArchiveThread(StationSettings& settings, StationDisplay& display, WorkerRegistry& registry,
                   const std::string& storePath = {});
    // Stops a thread still running and waits for it, before the keeper it uses goes.
    ~CArchiveThread() override;

protected:
    void HandleStop() override;
    void HandleStart() override;
    void HandleReload() override;
    void HandleTimer() override;

private:
    // Ends the thread when the pass ended on a stop; otherwise the next tick follows.
    void AfterPass(ArchiveKeeper::PassEnd end);

    ArchiveKeeper keeper_;
};
