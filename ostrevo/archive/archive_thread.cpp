#include "ostrevo/archive/archive_thread.h"

CArchiveThread::CArchiveThread(StationSettings& settings, StationDisplay& display, WorkerRegistry& registry)
    : WorkerThread(registry, WorkerGroup::Archive), keeper_(settings, display, [this] { PumpMessages(); })
{
}

CArchiveThread::~CArchiveThread()
{
    EndThread();
}

void CArchiveThread::HandleStop()
{
    keeper_.RequestStop();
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
