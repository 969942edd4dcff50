#pragma once
// A station worker: a thread running its own event loop, with this object living in it.
// It is created suspended; Resume() starts the thread, which registers the worker in
// the WorkerRegistry (ending at once when refused) and posts itself the start message.
// The stop, start and reload messages and one-shot timers are handled on the worker's
// own thread by the subclass. When the loop ends the worker removes itself from the
// registry; the thread object stays, so the stop sequence can wait for it.

#include "ostrevo/workers/worker_registry.h"

#include <QEvent>
#include <QObject>
#include <QThread>

#include <chrono>
#include <memory>

class WorkerThread : public QObject {
    Q_OBJECT

public:
    WorkerThread(WorkerRegistry& registry, WorkerGroup group);
    // Waits for the thread, which the subclass's destructor has ended (EndThread). The
    // owner destroys a worker on the thread that created it.
    ~WorkerThread() override;

    void Resume();
    // Posts one of the worker messages; any thread.
    void PostMessage(QEvent::Type type);
    // Waits until the thread has ended (or was never started); true when it has.
    bool Wait(std::chrono::milliseconds timeout);
    bool IsFinished() const;

protected:
    // Posts the stop message, ends the loop and waits for the thread. Every subclass
    // calls it first in its destructor, so that no handler runs on members already
    // destroyed; calling it again does nothing more.
    void EndThread();

    virtual void HandleStop() = 0;
    virtual void HandleStart() = 0;
    virtual void HandleReload() = 0;
    virtual void HandleTimer() = 0;

    // One-shot timers: arming replaces nothing, so callers kill the current one first.
    void ArmTimer(int delayMs);
    void KillTimer();
    // Ends the worker's loop after the current handler.
    void Quit();
    // Lets the messages waiting on the worker's queue run their handlers, for long
    // passes that must notice a stop or reload; handlers only set flags, so a pass is
    // never re-entered.
    void PumpMessages();

    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    class Runner;
    void RunThread(QThread& thread);

    WorkerRegistry& registry_;
    WorkerGroup group_;
    int timerId_ = 0;
    std::unique_ptr<Runner> runner_;
};
