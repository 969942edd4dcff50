#pragma once
// The process's one GStreamer device monitor of video sources, with every provider shown
// (a media server or camera stack hides the driver's provider, whose entries are the
// ones to keep). One monitor serves both the listings and the watch: a second monitor
// made and dropped while another runs cuts the running one off from its providers' news.
//
// The monitor is started at its first use and runs until the process ends; it is never
// stopped. PipeWire's provider cannot be stopped safely: its stop leaves the server's
// nodes it watched bound to a connection the capture sources share with it, and when a
// source later closes that connection they announce the removal of devices the stop has
// freed ("invalid unclassed pointer in cast to 'GstDevice'"); its stop can also free one
// of the connection's objects twice. Its probe, the listing of a monitor that does not
// run, leaves the same bindings behind and waits forever while a capture source holds
// the connection. A running monitor lists from its providers' own lists and does neither.
//
// While a subscription lives, each provider's news of a device added, removed or changed
// is handed to it, on the provider's thread.

#include <gst/gst.h>

#include <functional>

// The running monitor, started at first use; null when none can be made. Any thread.
GstDeviceMonitor* VideoSourceMonitor();

class VideoSourceSubscription {
public:
    // Called on a provider's thread, never after the subscription is gone; it must be
    // quick and must not subscribe or unsubscribe.
    using News = std::function<void()>;

    explicit VideoSourceSubscription(News news);
    ~VideoSourceSubscription();
    VideoSourceSubscription(const VideoSourceSubscription&) = delete;
    VideoSourceSubscription& operator=(const VideoSourceSubscription&) = delete;

    // False when the monitor could not be started; no news then comes.
    bool Running() const { return running_; }

private:
    News news_;
    bool running_ = false;
};
