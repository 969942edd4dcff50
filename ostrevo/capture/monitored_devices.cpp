#include "ostrevo/capture/monitored_devices.h"

#include "ostrevo/capture/camera_entries.h"
#include "ostrevo/capture/v4l2/v4l2_inputs.h"
#include "ostrevo/capture/video_source_monitor.h"

#include <cstring>

namespace {

// Longer than any real camera's name.
constexpr size_t kLongestName = 1024;

// The name comes from whichever program offers the camera (a media server passes on what
// its client called it): a longer one is cut, between two UTF-8 characters.
std::string ShownName(const char* name)
{
    std::string shown(name, strnlen(name, kLongestName + 1));
    if (shown.size() > kLongestName) {
        size_t end = kLongestName;
        while (end > 0 && (static_cast<unsigned char>(shown[end]) & 0xC0) == 0x80)
            --end;
        shown.resize(end);
    }
    return shown;
}

class MonitoredDevice final : public CaptureDevice {
public:
    explicit MonitoredDevice(GstDevicePtr device) : device_(std::move(device)) {}

    std::optional<std::string> FriendlyName() const override
    {
        GCharPtr name(gst_device_get_display_name(device_.get()));
        if (!name)
            return std::nullopt;
        return ShownName(name.get());
    }

    DeviceIdentity Identity() const override
    {
        GstStructurePtr properties(gst_device_get_properties(device_.get()));
        return IdentityFromProperties(properties.get());
    }

    std::optional<std::vector<MediaType>> MediaTypes() const override
    {
        GstCapsPtr caps(gst_device_get_caps(device_.get()));
        if (!caps)
            return std::nullopt;
        return MediaTypesFromCaps(caps.get());
    }

    GstElementPtr CreateSource(const char* name) const override
    {
        return TakeNew(gst_device_create_element(device_.get(), name));
    }

    // The kernel keeps the device's buffers for one user at a time; a device whose
    // buffers another program holds is in use. Nothing needs holding beyond that.
    std::unique_ptr<DeviceClaim> Claim(GstElement* openSource) const override
    {
        if (V4l2CaptureBusy(openSource))
            return nullptr;
        return std::make_unique<DeviceClaim>();
    }

    std::unique_ptr<Crossbar> OpenCrossbar(GstElement* source) const override { return OpenV4l2Crossbar(source); }

private:
    GstDevicePtr device_;
};

} // namespace

std::vector<std::unique_ptr<CaptureDevice>> EnumerateMonitoredDevices()
{
    std::vector<std::unique_ptr<CaptureDevice>> devices;
    GstDeviceMonitor* monitor = VideoSourceMonitor();
    if (!monitor)
        return devices;
    std::vector<GstDevicePtr> found;
    GList* list = gst_device_monitor_get_devices(monitor);
    for (GList* item = list; item; item = item->next)
        found.emplace_back(GST_DEVICE(item->data));
    g_list_free(list);
    for (GstDevicePtr& device : OneEntryPerCamera(std::move(found)))
        devices.push_back(std::make_unique<MonitoredDevice>(std::move(device)));
    return devices;
}
