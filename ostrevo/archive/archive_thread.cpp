#include "ostrevo/archive/archive_thread.h"

CArchiveThread::CArchiveThread(StationSettings& settings, StationDisplay& display, WorkerRegistry& registry,
                               const std::string& storePath)
    : WorkerThread(registry, WorkerGroup::Archive),
      keeper_(settings, display, [this] { PumpMessages(); }, FloorSources{storePath, QueryDiskSpace, {}})
{
}

CArchiveThread::~CArchiveThread()
{
    EndThread();
}

void CArchiveThread::HandleStop()
{
    // Between passes the loop ends now, not at the next tick; within a pass (its message
    // pump) it ends once the pass has seen the stop and returned.
    keeper_.RequestStop();
    Quit();
}

void CArchiveThread::HandleReload()
{
    keeper_.RequestReload();
}

void CArchiveThread::HandleStart()
{
    // Without the settings nothing is counted; the reload stays requested for the
    // first tick.
    ArchiveKeeper::PassEnd end = ArchiveKeeper::PassEnd::Done;
    if (keeper_.ReloadArchiveSettings())
        end = keeper_.ScanArchives();
    AfterPass(end);
}

void CArchiveThread::HandleTimer()
{
    KillTimer();
    if (keeper_.StopRequested()) {
        Quit();
        return;
    }
    if (keeper_.ReloadRequested() && keeper_.ReloadArchiveSettings()) {
        if (keeper_.ScanArchives() == ArchiveKeeper::PassEnd::Stopped) {
            Quit();
            return;
        }
    }
    AfterPass(keeper_.PruneArchives());
}

void CArchiveThread::AfterPass(ArchiveKeeper::PassEnd end)
{
    if (end == ArchiveKeeper::PassEnd::Stopped)
        Quit();
    else
        ArmTimer(kTimerPeriodMs);
}
