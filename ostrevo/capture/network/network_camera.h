#pragma once
// A network camera as a capture device: an RTSP stream, or an HTTP stream of MJPEG or of
// anything else the media library decodes. Its one format is the stream's picture size
// at 24 bit, learnt by opening the stream once (see network_stream_probe.h), which only
// ReadStreamFormat does; everything else answers at once. Its source
// turns the stream into pictures: RTSP and other compressed video are decoded frame by
// frame, as they must be; JPEG pictures pass undecoded, so only the frames the image
// worker takes are decoded, as for an MJPEG webcam.
//
// The password of its address goes to the media library only as the authentication
// property of the source, never inside an address, so no text the library makes (errors,
// its own debug log) holds it. The device's name, identity and texts show the address
// without its password.
//
// Threads: as any capture device (capture_device.h); ReadStreamFormat on a thread of its
// own.

#include "ostrevo/capture/device/capture_device.h"
#include "ostrevo/capture/network/network_camera_list.h"
#include "ostrevo/capture/network/network_camera_url.h"
#include "ostrevo/capture/network/network_stream_probe.h"

#include <stop_token>
#include <string>

class NetworkCamera final : public CaptureDevice {
public:
    explicit NetworkCamera(NetworkCameraEntry entry);

    // "<name> (<address without password>)".
    std::optional<std::string> FriendlyName() const override;
    // The address without user and password.
    DeviceIdentity Identity() const override;
    // The stream's one format once a read of it in this process learnt it; nothing
    // before. Never opens the stream.
    std::optional<std::vector<MediaType>> MediaTypes() const override;
    // Opens the stream to learn its format (see ProbeStreamFormat); the problem names the
    // address without its password. Blocks: never on the window thread.
    StreamFormat ReadStreamFormat(std::stop_token stop) const;
    bool IsNetworkStream() const override { return true; }
    GstElementPtr CreateSource(const char* name) const override;
    // A stream may be read by any number of pipelines.
    std::unique_ptr<DeviceClaim> Claim(GstElement*) const override { return std::make_unique<DeviceClaim>(); }
    std::unique_ptr<Crossbar> OpenCrossbar(GstElement*) const override { return nullptr; }

    const NetworkCameraEntry& Entry() const { return entry_; }

private:
    NetworkCameraEntry entry_;
    NetworkCameraUrl url_;
};
