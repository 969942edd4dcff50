#pragma once
// The process's one GStreamer device monitor of video sources, with every provider shown
// (a media server or camera stack hides the driver's provider, whose entries are the
// ones to keep). One monitor serves both the listings and the watch: a second monitor
// made and dropped while another runs cuts the running one off from its providers' news.
//
// Listing works on it at any time (probing, or reading the started providers' lists).
// While a subscription lives it runs, and each provider's news of a device added,
// removed or changed is handed to every subscriber, on the provider's thread.

#include <gst/gst.h>

#include <functional>

// The monitor, made at first use; null when none can be made. Any thread.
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
