#pragma once
// The commands of the network camera list: add a camera, change one, remove one. Each
// checks what it is given, stores the list shared by every station copy
// (network_camera_list.h) and has the device setup list the devices again. A camera
// the video is on is neither changed nor removed while the video is on. Window thread.

#include "ostrevo/capture/network/network_camera_list.h"
#include "ostrevo/shell/device_setup.h"

#include <optional>
#include <string>

class NetworkCameraCommands {
public:
    // The list is kept in the store of the setup's device list, which every station copy
    // shares.
    explicit NetworkCameraCommands(DeviceSetup& setup);

    // The network camera at this position of the device list, or nothing when another
    // kind of device (or none) stands there.
    std::optional<NetworkCameraEntry> CameraAt(int devicePosition) const;

    // Each returns what is wrong, in a sentence for the person, and then changes
    // nothing; nothing when it is done.
    std::optional<std::string> Add(const NetworkCameraEntry& camera);
    std::optional<std::string> Edit(int devicePosition, const NetworkCameraEntry& camera);
    std::optional<std::string> Remove(int devicePosition);

private:
    // Sets position to where the camera at this device position stands in the stored
    // list; what is wrong when there is no such camera or the video is on it.
    std::optional<std::string> FindChangeable(const std::vector<NetworkCameraEntry>& stored, int devicePosition,
                                              int& position) const;
    std::optional<std::string> Store(const std::vector<NetworkCameraEntry>& cameras);

    DeviceSetup& setup_;
};
