#include "ostrevo/workers/worker_thread.h"

#include "ostrevo/workers/worker_messages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimerEvent>

#include <algorithm>
#include <atomic>
#include <memory>

class WorkerThread::Runner final : public QThread {
public:
    explicit Runner(WorkerThread& owner) : owner_(owner) {}
    int RunLoop() { return exec(); }

    // Called once QThread has told that the thread ended. QThread learns that through a
    // lock of its own that the thread sanitizer cannot see; this acquire pairs with the
    // release that ends run() and shows it that the thread's work came first.
    void AcquireEnd() const { static_cast<void>(ran_.load(std::memory_order_acquire)); }

protected:
    void run() override
    {
        owner_.RunThread(*this);
        ran_.store(true, std::memory_order_release);
    }

private:
    WorkerThread& owner_;
    std::atomic<bool> ran_{false};
};

WorkerThread::WorkerThread(WorkerRegistry& registry, WorkerGroup group)
    : registry_(registry), group_(group), runner_(std::make_unique<Runner>(*this))
{
    moveToThread(runner_.get());
}

WorkerThread::~WorkerThread()
{
    // The subclass has ended the thread already; no message may reach its handlers now.
    runner_->quit();
    runner_->wait();
    runner_->AcquireEnd();
}

void WorkerThread::EndThread()
{
    if (runner_->isRunning()) {
        // The stop message ends a long pass at its next pump; quitting ends the loop.
        PostMessage(WorkerMessage::kStop);
        runner_->quit();
    }
    runner_->wait();
    runner_->AcquireEnd();
}

void WorkerThread::Resume()
{
    runner_->start();
}

void WorkerThread::PostMessage(QEvent::Type type)
{
    // The queue takes ownership of the event.
    QCoreApplication::postEvent(this, std::make_unique<QEvent>(type).release());
}

bool WorkerThread::Wait(std::chrono::milliseconds timeout)
{
    const bool ended = runner_->wait(QDeadlineTimer(timeout.count()));
    if (ended)
        runner_->AcquireEnd();
    return ended;
}

bool WorkerThread::IsFinished() const
{
    const bool finished = runner_->isFinished() || !runner_->isRunning();
    if (finished)
        runner_->AcquireEnd();
    return finished;
}

void WorkerThread::RunThread(QThread& thread)
{
    if (!registry_.Add(group_, this))
        return;
    PostMessage(WorkerMessage::kStart);
    static_cast<Runner&>(thread).RunLoop();
    KillTimer();
    registry_.Remove(group_, this);
}

void WorkerThread::ArmTimer(int delayMs)
{
    timerId_ = startTimer(std::max(0, delayMs), Qt::PreciseTimer);
}

void WorkerThread::KillTimer()
{
    if (timerId_ != 0)
        killTimer(timerId_);
    timerId_ = 0;
}

void WorkerThread::Quit()
{
    runner_->quit();
}

void WorkerThread::PumpMessages()
{
    QCoreApplication::sendPostedEvents(this);
}

bool WorkerThread::event(QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == WorkerMessage::kStop)
        HandleStop();
    else if (type == WorkerMessage::kStart)
        HandleStart();
    else if (type == WorkerMessage::kReload)
        HandleReload();
    else
        return QObject::event(event);
    return true;
}

void WorkerThread::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == timerId_)
        HandleTimer();
}
