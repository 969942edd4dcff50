#include "ostrevo/pipeline/image_thread.h"

CImageThread::CImageThread(WorkerRegistry& registry, const Dependencies& dependencies, ImageSaver::Clock clock)
    : WorkerThread(registry, WorkerGroup::Image), ticker_(dependencies, *this, std::move(clock))
{
}

CImageThread::~CImageThread()
{
    EndThread();
}

void CImageThread::HandleStop()
{
    // The loop ends now, not at the next tick, which may be half a second away while the
    // device is idle.
    ticker_.RequestStop();
    Quit();
}

void CImageThread::HandleStart()
{
    ticker_.Start();
}

void CImageThread::HandleReload()
{
    ticker_.RequestReload();
}

void CImageThread::HandleTimer()
{
    if (!ticker_.TimerStep())
        Quit();
}

void CImageThread::Arm(int delayMs)
{
    ArmTimer(delayMs);
}

void CImageThread::Kill()
{
    KillTimer();
}

WorkerTimer::TimePoint CImageThread::Now() const
{
    return std::chrono::steady_clock::now();
}
