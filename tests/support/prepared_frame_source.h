#pragma once
// A capture device for image-worker tests: while "running" it hands out frames made by
// a generator from the input last routed, and records the routing requests. Any thread.

#include "ostrevo/base/capture_source.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

class PreparedFrameSource : public CaptureSource {
public:
    // Makes the frame for a grab; routedInput is -1 before the first routing.
    using Generator = std::function<FrameBuffer(int routedInput, int grabIndex)>;

    explicit PreparedFrameSource(Generator generator = SolidFrames(320, 240)) : generator_(std::move(generator)) {}

    // A 24-bit frame filled with one grey per input (input i: 40 + 20 * (i + 1)).
    static Generator SolidFrames(int width, int height)
    {
        return [width, height](int input, int) {
            FrameBuffer frame = FrameBuffer::Create(width, height, 24);
            std::memset(frame.pixels.data(), InputGrey(input), frame.header().biSizeImage);
            return frame;
        };
    }
    static uint8_t InputGrey(int input) { return static_cast<uint8_t>(40 + 20 * (input + 1)); }

    void SetRunning(bool running) { running_ = running; }
    // The device started again (after a failure or a drop).
    void Restarted() { ++starts_; }
    void SetRouteResult(int result) { routeResult_ = result; }
    void SetVideoInputs(int count) { videoInputs_ = count; }
    // While set, grabs yield nothing.
    void SetStarved(bool starved) { starved_ = starved; }

    bool IsRunning() const override { return running_; }

    std::optional<FrameBuffer> GrabFrame() override
    {
        if (starved_)
            return std::nullopt;
        std::lock_guard lock(mutex_);
        return generator_(routed_, grabs_++);
    }

    int RouteVideoInput(int n) override
    {
        std::lock_guard lock(mutex_);
        routes_.push_back(n);
        if (routeResult_ == 1)
            routed_ = n;
        return routeResult_;
    }

    int ListVideoInputs() override { return videoInputs_; }
    uint64_t StartCount() const override { return starts_; }

    std::vector<int> Routes() const
    {
        std::lock_guard lock(mutex_);
        return routes_;
    }
    int Grabs() const
    {
        std::lock_guard lock(mutex_);
        return grabs_;
    }

private:
    mutable std::mutex mutex_;
    Generator generator_;
    std::atomic<bool> running_{true};
    std::atomic<bool> starved_{false};
    std::atomic<int> routeResult_{1};
    std::atomic<int> videoInputs_{-1};
    std::atomic<uint64_t> starts_{1};
    int routed_ = -1;
    int grabs_ = 0;
    std::vector<int> routes_;
};
