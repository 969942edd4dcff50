#include "ostrevo/shell/network_camera_commands.h"

#include "ostrevo/capture/device_catalog.h"
#include "ostrevo/capture/network_camera.h"

namespace {

constexpr const char* kCameraInUse = "The video is on this camera. Stop the video (UnInitialize) before changing or "
                                     "removing the camera.";

} // namespace

NetworkCameraCommands::NetworkCameraCommands(DeviceSetup& setup, std::string storePath)
    : setup_(setup), storePath_(std::move(storePath))
{
}

std::optional<NetworkCameraEntry> NetworkCameraCommands::CameraAt(int devicePosition) const
{
    auto devices = EnumerateCaptureDevices();
    if (!devices || devicePosition < 0 || static_cast<size_t>(devicePosition) >= devices->size())
        return std::nullopt;
    const auto* camera = dynamic_cast<const NetworkCamera*>((*devices)[static_cast<size_t>(devicePosition)].get());
    if (!camera)
        return std::nullopt;
    return camera->Entry();
}

int NetworkCameraCommands::StoredPosition(const std::vector<NetworkCameraEntry>& stored, int devicePosition) const
{
    const std::optional<NetworkCameraEntry> camera = CameraAt(devicePosition);
    for (size_t i = 0; camera && i < stored.size(); ++i) {
        if (stored[i] == *camera)
            return static_cast<int>(i);
    }
    return -1;
}

std::optional<std::string> NetworkCameraCommands::Add(const NetworkCameraEntry& camera)
{
    CRegistryStore store(storePath_);
    std::vector<NetworkCameraEntry> cameras = ReadNetworkCameras(store);
    if (std::optional<std::string> problem = NetworkCameraEntryProblem(cameras, camera, -1))
        return problem;
    cameras.push_back(camera);
    return Store(cameras);
}

std::optional<std::string> NetworkCameraCommands::Edit(int devicePosition, const NetworkCameraEntry& camera)
{
    CRegistryStore store(storePath_);
    std::vector<NetworkCameraEntry> cameras = ReadNetworkCameras(store);
    const int position = StoredPosition(cameras, devicePosition);
    if (position < 0)
        return "Choose a network camera in the device list.";
    const NetworkCamera edited(cameras[static_cast<size_t>(position)]);
    if (setup_.VideoIdentity() == edited.Identity())
        return kCameraInUse;
    if (std::optional<std::string> problem = NetworkCameraEntryProblem(cameras, camera, position))
        return problem;
    cameras[static_cast<size_t>(position)] = camera;
    return Store(cameras);
}

std::optional<std::string> NetworkCameraCommands::Remove(int devicePosition)
{
    CRegistryStore store(storePath_);
    std::vector<NetworkCameraEntry> cameras = ReadNetworkCameras(store);
    const int position = StoredPosition(cameras, devicePosition);
    if (position < 0)
        return "Choose a network camera in the device list.";
    const NetworkCamera removed(cameras[static_cast<size_t>(position)]);
    if (setup_.VideoIdentity() == removed.Identity())
        return kCameraInUse;
    cameras.erase(cameras.begin() + position);
    return Store(cameras);
}

std::optional<std::string> NetworkCameraCommands::Store(const std::vector<NetworkCameraEntry>& cameras)
{
    CRegistryStore store(storePath_);
    if (!WriteNetworkCameras(store, cameras))
        return "The network cameras could not be saved to " + store.FilePath() + ".";
    setup_.ListDevicesAgain();
    return std::nullopt;
}
