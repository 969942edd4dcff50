#include "ostrevo/capture/video_source_monitor.h"

#include "ostrevo/capture/device/gst_handles.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

struct Shared {
    // Guards the subscribers; held while news is handed out.
    std::mutex newsMutex;
    std::vector<const VideoSourceSubscription::News*> subscribers;
    // Guards starting and stopping, which post news themselves (so never under newsMutex).
    std::mutex runMutex;
    int running = 0;
    bool started = false;
    GstDeviceMonitorPtr monitor;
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
        GstDeviceMonitorPtr monitor(gst_device_monitor_new());
        if (!monitor)
            return;
        gst_device_monitor_set_show_all_devices(monitor.get(), TRUE);
        gst_device_monitor_add_filter(monitor.get(), "Video/Source", nullptr);
        GstBusPtr bus(gst_device_monitor_get_bus(monitor.get()));
        gst_bus_set_sync_handler(bus.get(), &OnBusMessage, nullptr, nullptr);
        State().monitor = std::move(monitor);
    });
    return State().monitor.get();
}

VideoSourceSubscription::VideoSourceSubscription(News news) : news_(std::move(news))
{
    GstDeviceMonitor* monitor = VideoSourceMonitor();
    if (!monitor)
        return;
    {
        std::lock_guard lock(State().newsMutex);
        State().subscribers.push_back(&news_);
    }
    std::lock_guard lock(State().runMutex);
    if (State().running++ == 0)
        State().started = gst_device_monitor_start(monitor);
    running_ = State().started;
}

VideoSourceSubscription::~VideoSourceSubscription()
{
    GstDeviceMonitor* monitor = State().monitor.get();
    if (!monitor)
        return;
    {
        std::lock_guard lock(State().runMutex);
        if (--State().running == 0 && State().started) {
            gst_device_monitor_stop(monitor);
            State().started = false;
        }
    }
    std::lock_guard lock(State().newsMutex);
    auto& subscribers = State().subscribers;
    subscribers.erase(std::remove(subscribers.begin(), subscribers.end(), &news_), subscribers.end());
}
