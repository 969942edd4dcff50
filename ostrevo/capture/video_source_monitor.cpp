#include "ostrevo/capture/video_source_monitor.h"

#include "ostrevo/capture/device/gst_handles.h"
#include "ostrevo/capture/device/gst_setup.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

struct Shared {
    // Guards the subscribers; held while news is handed out.
    std::mutex newsMutex;
    std::vector<const VideoSourceSubscription::News*> subscribers;
    // Held by the process until its end and never released: releasing a running monitor
    // is an error, and stopping it is what must not happen (see the header).
    GstDeviceMonitor* monitor = nullptr;
    bool started = false;

    // The providers' threads outlive this object at the process's end; their news is no
    // longer handed to it.
    ~Shared()
    {
        if (monitor) {
            GstBusPtr bus(gst_device_monitor_get_bus(monitor));
            gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
        }
    }
};

Shared& State()
{
    static Shared shared;
    return shared;
}

GstBusSyncReply OnBusMessage(GstBus*, GstMessage* message, gpointer)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_DEVICE_ADDED:
    case GST_MESSAGE_DEVICE_REMOVED:
    case GST_MESSAGE_DEVICE_CHANGED: {
        std::lock_guard lock(State().newsMutex);
        for (const VideoSourceSubscription::News* news : State().subscribers)
            (*news)();
        break;
    }
    default:
        break;
    }
    // Nobody pops the bus: every message is handled here.
    return GST_BUS_DROP;
}

} // namespace

GstDeviceMonitor* VideoSourceMonitor()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!EnsureGstInitialized())
            return;
        GstDeviceMonitor* monitor = gst_device_monitor_new();
        if (!monitor)
            return;
        gst_device_monitor_set_show_all_devices(monitor, TRUE);
        gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
        {
            GstBusPtr bus(gst_device_monitor_get_bus(monitor));
            gst_bus_set_sync_handler(bus.get(), &OnBusMessage, nullptr, nullptr);
        }
        State().monitor = monitor;
        State().started = gst_device_monitor_start(monitor);
    });
    return State().monitor;
}

VideoSourceSubscription::VideoSourceSubscription(News news) : news_(std::move(news))
{
    if (!VideoSourceMonitor())
        return;
    running_ = State().started;
    std::lock_guard lock(State().newsMutex);
    State().subscribers.push_back(&news_);
}

VideoSourceSubscription::~VideoSourceSubscription()
{
    std::lock_guard lock(State().newsMutex);
    auto& subscribers = State().subscribers;
    subscribers.erase(std::remove(subscribers.begin(), subscribers.end(), &news_), subscribers.end());
}
