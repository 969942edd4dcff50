#pragma once
// Capture devices built from GStreamer test sources, so that the station runs and is
// tested without hardware. With OSTREVO_SIMULATED_DEVICES=1 they follow the real devices
// in the device list:
// - "Simulated Camera": a live moving ball; formats "320x240 24 bit", "640x480 24 bit",
//   "1280x720 24 bit", "320x240 32 bit", "320x240 16 bit", "320x240 12 bit",
//   "320x240 8 bit"; no crossbar.
// - "Simulated Capture Card": four live sources behind an input selector, whose crossbar
//   has the input pins 0 "Video Tuner", 1 "Audio Tuner", 2 "Video Composite",
//   3 "S-Video", 4 "Video Composite" and the output pins 0 "Video Decoder",
//   1 "Audio Decoder"; formats "320x240 24 bit" and "640x480 24 bit". Its video inputs
//   show, in order: colour bars, plain red, a white ball on green, plain blue.
// - "Simulated MJPEG Camera": a live moving ball encoded as JPEG, 30 frames a second,
//   as USB webcams deliver their large sizes; formats "1280x720 24 bit" and
//   "1920x1080 24 bit" (MJPEG); no crossbar.
// Like a real device, each can be open in one pipeline at a time.

#include "ostrevo/capture/device/capture_device.h"

#include <memory>
#include <vector>

inline constexpr const char* kSimulatedCameraName = "Simulated Camera";
inline constexpr const char* kSimulatedCardName = "Simulated Capture Card";
inline constexpr const char* kSimulatedMjpegCameraName = "Simulated MJPEG Camera";

// True when OSTREVO_SIMULATED_DEVICES is "1".
bool SimulatedDevicesEnabled();

// The simulated camera, the simulated capture card, then the simulated MJPEG camera.
std::vector<std::unique_ptr<CaptureDevice>> EnumerateSimulatedDevices();
