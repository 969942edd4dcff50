/*
 * Turns news from the providers' threads into queued calls on the owner's thread, using one atomic
 * flag to fold a burst into a single call.
 */
#include "ostrevo/capture/device_watch.h"

#include <QMetaObject>

DeviceWatch::DeviceWatch(Changed changed)
    : changed_(std::move(changed)),
      context_(std::make_unique<QObject>()),
      subscription_(std::make_unique<VideoSourceSubscription>([this] { OnNews(); }))
{
}

DeviceWatch::~DeviceWatch()
{
    subscription_.reset();
    context_.reset();
}

void DeviceWatch::OnNews()
{
    if (pending_.exchange(true))
        return;
    QMetaObject::invokeMethod(
        context_.get(),
        [this] {
            // Cleared before the callback runs, so news arriving during it queues another call.
            pending_.store(false);
            if (changed_)
                changed_();
        },
        Qt::QueuedConnection);
}
