#pragma once
// What tells one camera from another across restarts and replugging, when its position
// in the device list may have changed: its device node, the bus position the driver
// reports, and its serial as the system's device database knows it. Positions in the
// list depend on what else is plugged in and on which services run; these do not, or
// change one at a time (another node after a replug, another bus position after a move
// to another port). A media server's camera that stands on no device node (a virtual
// camera, a camera another program shares) is told by the server's own names instead:
// its node's number in the server, which is never given to another node while the server
// runs, and its name, which its maker gives it again each time it comes back.

#include <gst/gst.h>

#include <string>
#include <vector>

struct DeviceIdentity {
    std::string path;    // the device node, e.g. /dev/video0; empty when there is none
    std::string busInfo; // the driver's bus position, e.g. usb-0000:00:14.0-1, or a media server node's number
    std::string serial;  // the device database's serial or, without a device node, the camera's own id or name

    bool Empty() const { return path.empty() && busInfo.empty() && serial.empty(); }
    bool operator==(const DeviceIdentity&) const = default;
};

// The identity a device provider reports in a device's properties: the kernel driver's
// own provider ("device.path", "v4l2.device.bus_info", "device.serial") or a media
// server's ("api.v4l2.path" or "object.path", "api.v4l2.cap.bus_info", and for a camera
// without a device node its camera id "api.libcamera.path"). A media server's node
// without a device node (one with "node.name" or "object.serial") is told by its
// "object.serial" as its bus position and, as its serial, the first of "device.serial",
// "api.libcamera.path", "object.path" and "node.name" it has. The properties come from
// other programs: a value that is not a string, or is longer than any real one, counts as
// absent. Empty for null.
DeviceIdentity IdentityFromProperties(const GstStructure* properties);

// The position of the device that is the wanted one, or -1. The bus position decides
// first (with a serial that does not contradict it), then a serial that only one device
// has (the camera moved to another port), then the device node (with a bus position that
// does not contradict it). An empty identity finds nothing.
int FindIdentity(const std::vector<DeviceIdentity>& devices, const DeviceIdentity& wanted);
