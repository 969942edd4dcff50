/*
 * Reduces a device list in which one camera may appear several times to one entry for each camera
 * a driver entry covers. A first pass moves the kernel driver's entries to the result; a second
 * compares what is left with each of them, by device node or by USB port and ids, and keeps what
 * matches none. The comparison rests on text properties, so an entry that lacks them counts as a
 * camera of its own.
 */
#include "ostrevo/capture/camera_entries.h"

#include "ostrevo/capture/device/device_identity.h"

#include <optional>
#include <string>
#include <string_view>

namespace {

std::string StringField(const GstStructure* properties, const char* name)
{
    const gchar* value = properties ? gst_structure_get_string(properties, name) : nullptr;
    return value ? value : std::string();
}

// A camera stack names a USB camera "<controller>-<ports>:<config>.<interface>-<vendor>:<product>",
// e.g. "\_SB_.PCI0.XHC_.RHUB.HS01-2.4:1.0-046d:0825"; the driver's provider reports the
// same port in the device database's path ("pci-0000:00:14.0-usb-0:2.4:1.0") and the same ids.
struct UsbCameraId {
    std::string port;
    std::string vendor;
    std::string product;
};

std::optional<UsbCameraId> ParseUsbCameraId(std::string_view id)
{
    // Parsed from the back, as the controller's name may hold dashes itself. In the example above
    // the last dash gives the ids 046d and 0825, and the one before it the port "2.4:1.0". A dash
    // at index 0 is refused because the next search starts one before it.
    const size_t idsStart = id.rfind('-');
    if (idsStart == std::string_view::npos || idsStart == 0)
        return std::nullopt;
    const std::string_view ids = id.substr(idsStart + 1);
    const size_t colon = ids.find(':');
    const size_t portStart = id.rfind('-', idsStart - 1);
    if (colon == std::string_view::npos || portStart == std::string_view::npos)
        return std::nullopt;
    UsbCameraId parsed{std::string(id.substr(portStart + 1, idsStart - portStart - 1)),
                       std::string(ids.substr(0, colon)), std::string(ids.substr(colon + 1))};
    if (parsed.port.empty() || parsed.vendor.empty() || parsed.product.empty())
        return std::nullopt;
    return parsed;
}

// The camera stack's id of an entry without a device node: its media server node's
// property, or, from the camera stack's own provider, its name.
std::string CameraStackId(GstDevice* device, const GstStructure* properties)
{
    if (std::string id = StringField(properties, "api.libcamera.path"); !id.empty())
        return id;
    if (std::string_view(G_OBJECT_TYPE_NAME(device)) == "GstLibcameraDevice") {
        GCharPtr name(gst_device_get_display_name(device));
        return name ? name.get() : std::string();
    }
    return {};
}

bool Covers(const GstStructure* driver, GstDevice* other, const GstStructure* otherProperties)
{
    const std::string node = IdentityFromProperties(driver).path;
    // Two entries without a node would compare equal, so an empty path proves nothing.
    if (!node.empty() && node == IdentityFromProperties(otherProperties).path)
        return true;
    const std::optional<UsbCameraId> usb = ParseUsbCameraId(CameraStackId(other, otherProperties));
    if (!usb)
        return false;
    const std::string busPath = StringField(driver, "device.bus_path");
    // The leading colon keeps port "2.4:1.0" from matching a bus path that ends in "0:12.4:1.0".
    // The path must also be longer than the suffix, or the subtraction below would wrap.
    const std::string portSuffix = ":" + usb->port;
    return StringField(driver, "device.vendor.id") == usb->vendor
        && StringField(driver, "device.product.id") == usb->product && busPath.size() > portSuffix.size()
        && busPath.compare(busPath.size() - portSuffix.size(), portSuffix.size(), portSuffix) == 0;
}

// The kernel driver's own provider names the device node; a media server's node does not.
bool IsDriverEntry(const GstStructure* properties)
{
    return StringField(properties, "device.api") == "v4l2" && !StringField(properties, "device.path").empty();
}

} // namespace

std::vector<GstDevicePtr> OneEntryPerCamera(std::vector<GstDevicePtr> entries)
{
    // Read before any entry is moved; index i means the same device in both vectors, and the
    // second pass still needs the drivers' properties.
    std::vector<GstStructurePtr> properties;
    for (const GstDevicePtr& entry : entries)
        properties.emplace_back(gst_device_get_properties(entry.get()));

    std::vector<GstDevicePtr> cameras;
    std::vector<size_t> drivers;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (IsDriverEntry(properties[i].get())) {
            drivers.push_back(i);
            // Moving leaves an empty entry behind, by which the second pass knows to skip it.
            // Driver entries are not compared with each other.
            cameras.push_back(std::move(entries[i]));
        }
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i])
            continue;
        bool covered = false;
        for (size_t driver : drivers)
            covered = covered || Covers(properties[driver].get(), entries[i].get(), properties[i].get());
        if (!covered)
            cameras.push_back(std::move(entries[i]));
    }
    return cameras;
}
