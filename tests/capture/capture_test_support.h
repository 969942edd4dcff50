#pragma once
// What the capture tests share: a CDXVideo on the simulated devices with its recorded
// messages, waiting for frames, and reading a pixel's colour.

#include "ostrevo/capture/device/gst_setup.h"
#include "ostrevo/capture/dx_video.h"
#include "ostrevo/capture/monitored_devices.h"
#include "support/recording_messages.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

class SimulatedCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureGstInitialized());
        realDevices_ = static_cast<int>(EnumerateMonitoredDevices().size());
    }
    void TearDown() override { video_.TearDown(); }

    int CameraIndex() const { return realDevices_; }
    int CardIndex() const { return realDevices_ + 1; }
    int MjpegCameraIndex() const { return realDevices_ + 2; }

    // The next frame the graph hands out, waiting for the first sample if need be.
    std::optional<FrameBuffer> WaitForFrame()
    {
        std::optional<FrameBuffer> frame;
        WaitUntil([&] { return (frame = video_.GrabFrame()).has_value(); });
        return frame;
    }

    // Waits until the pixel (x, stored row y) is within a tolerance of a colour.
    bool WaitForColour(int x, int y, uint32_t rgb, int tolerance = 40)
    {
        return WaitUntil([&] {
            const std::optional<FrameBuffer> frame = video_.GrabFrame();
            return frame && Near(ReadPixel(frame->descriptor, x, y, frame->pixels.data()), rgb, tolerance);
        });
    }

    static bool Near(uint32_t a, uint32_t b, int tolerance)
    {
        for (int shift : {0, 8, 16}) {
            const int difference = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
            if (difference > tolerance || difference < -tolerance)
                return false;
        }
        return true;
    }

    int realDevices_ = 0;
    ScopedEnv simulated_{"OSTREVO_SIMULATED_DEVICES", "1"};
    RecordingMessages messages_;
    // A store of the test's own, which holds no network cameras unless the test adds some.
    TempDir storeDir_;
    CDXVideo video_{messages_, storeDir_.File("registry.sqlite")};
};
