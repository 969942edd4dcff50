#include "ostrevo/capture/device/device_identity.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// Longer than any node, bus position, serial or name a provider gives; a longer value
// would only bloat the stored settings.
constexpr size_t kLongestValue = 1024;

std::string StringField(const GstStructure* properties, const char* name)
{
    const gchar* value = gst_structure_get_string(properties, name);
    if (!value || std::strlen(value) > kLongestValue)
        return {};
    return value;
}

// PipeWire names every node and numbers it; other providers do neither.
bool IsMediaServerNode(const GstStructure* properties)
{
    return !StringField(properties, "node.name").empty() || !StringField(properties, "object.serial").empty();
}

// A media server names a node "v4l2:/dev/video0"; only device nodes count as paths.
std::string NodePath(std::string value)
{
    if (const size_t colon = value.find(":/"); colon != std::string::npos && value.find('/') > colon)
        value.erase(0, colon + 1);
    return value.rfind("/dev/", 0) == 0 ? value : std::string();
}

std::string FirstNonEmpty(std::initializer_list<std::string> values)
{
    for (const std::string& value : values)
        if (!value.empty())
            return value;
    return {};
}

bool Agrees(const std::string& a, const std::string& b)
{
    return a.empty() || b.empty() || a == b;
}

} // namespace

DeviceIdentity IdentityFromProperties(const GstStructure* properties)
{
    if (!properties)
        return {};
    DeviceIdentity identity;
    identity.path = FirstNonEmpty({NodePath(StringField(properties, "device.path")),
                                   NodePath(StringField(properties, "api.v4l2.path")),
                                   NodePath(StringField(properties, "object.path"))});
    identity.busInfo =
        FirstNonEmpty({StringField(properties, "v4l2.device.bus_info"), StringField(properties, "api.v4l2.cap.bus_info")});
    identity.serial = FirstNonEmpty({StringField(properties, "device.serial"),
                                     identity.path.empty() ? StringField(properties, "api.libcamera.path") : ""});
    if (identity.path.empty() && IsMediaServerNode(properties)) {
        // The node's number tells it apart from another of the same name while it lives;
        // its name finds it again once it has come back under another number.
        if (identity.busInfo.empty())
            identity.busInfo = StringField(properties, "object.serial");
        if (identity.serial.empty())
            identity.serial = FirstNonEmpty({StringField(properties, "object.path"), StringField(properties, "node.name")});
    }
    return identity;
}

int FindIdentity(const std::vector<DeviceIdentity>& devices, const DeviceIdentity& wanted)
{
    const auto position = [&](auto matches) {
        const auto it = std::find_if(devices.begin(), devices.end(), matches);
        return it == devices.end() ? -1 : static_cast<int>(it - devices.begin());
    };
    if (!wanted.busInfo.empty()) {
        const int found = position([&](const DeviceIdentity& d) {
            return d.busInfo == wanted.busInfo && Agrees(d.serial, wanted.serial);
        });
        if (found >= 0)
            return found;
    }
    if (!wanted.serial.empty()) {
        const auto sameSerial = [&](const DeviceIdentity& d) { return d.serial == wanted.serial; };
        if (std::count_if(devices.begin(), devices.end(), sameSerial) == 1)
            return position(sameSerial);
    }
    if (!wanted.path.empty()) {
        return position([&](const DeviceIdentity& d) {
            return d.path == wanted.path && Agrees(d.busInfo, wanted.busInfo) && Agrees(d.serial, wanted.serial);
        });
    }
    return -1;
}
