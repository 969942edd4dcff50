/*
 * Each command reads the stored camera list afresh, checks the request against it, writes the
 * whole list back and has the device setup list its devices again. Edit and Remove first go
 * through FindChangeable, which turns a position in the device list into one in the stored list.
 * An empty optional means success throughout, and a text is the reason nothing was stored.
 */
#include "ostrevo/shell/network_camera_commands.h"

#include "ostrevo/capture/network/network_camera.h"

#include <algorithm>

namespace {

constexpr const char* kCameraInUse = "The video is on this camera. Stop the video (UnInitialize) before changing or "
                                     "removing the camera.";

} // namespace

NetworkCameraCommands::NetworkCameraCommands(DeviceSetup& setup) : setup_(setup) {}

std::optional<NetworkCameraEntry> NetworkCameraCommands::CameraAt(int devicePosition) const
{
    const CDXVideo::FoundDevice found = setup_.Capture().FindDevice(devicePosition);
    // Casting a null device gives null too, so an empty position and another kind of device end
    // the same way.
    const auto* camera = dynamic_cast<const NetworkCamera*>(found.device.get());
    if (!camera)
        return std::nullopt;
    return camera->Entry();
}

// Device positions count other kinds of device as well, so the entry itself is looked up: a camera
// equal to the second stored entry gives position 1, wherever the device list shows it. On a
// refusal position keeps the caller's value.
std::optional<std::string> NetworkCameraCommands::FindChangeable(const std::vector<NetworkCameraEntry>& stored,
                                                                 int devicePosition, int& position) const
{
    const std::optional<NetworkCameraEntry> camera = CameraAt(devicePosition);
    const auto found = camera ? std::find(stored.begin(), stored.end(), *camera) : stored.end();
    if (found == stored.end())
        return "Choose a network camera in the device list.";
    if (setup_.VideoIdentity() == NetworkCamera(*found).Identity())
        return kCameraInUse;
    position = static_cast<int>(found - stored.begin());
    return std::nullopt;
}

std::optional<std::string> NetworkCameraCommands::Add(const NetworkCameraEntry& camera)
{
    CRegistryStore store(setup_.Capture().StorePath());
    std::vector<NetworkCameraEntry> cameras = ReadNetworkCameras(store);
    // -1 stands for no stored entry, as this camera replaces none; Edit passes the position of the
    // one it replaces.
    if (std::optional<std::string> problem = NetworkCameraEntryProblem(cameras, camera, -1))
        return problem;
    cameras.push_back(camera);
    return Store(cameras);
}

std::optional<std::string> NetworkCameraCommands::Edit(int devicePosition, const NetworkCameraEntry& camera)
{
    CRegistryStore store(setup_.Capture().StorePath());
    std::vector<NetworkCameraEntry> cameras = ReadNetworkCameras(store);
    int position = -1;
    if (std::optional<std::string> problem = FindChangeable(cameras, devicePosition, position))
        return problem;
    if (std::optional<std::string> problem = NetworkCameraEntryProblem(cameras, camera, position))
        return problem;
    cameras[static_cast<size_t>(position)] = camera;
    return Store(cameras);
}

std::optional<std::string> NetworkCameraCommands::Remove(int devicePosition)
{
    CRegistryStore store(setup_.Capture().StorePath());
    std::vector<NetworkCameraEntry> cameras = ReadNetworkCameras(store);
    int position = -1;
    if (std::optional<std::string> problem = FindChangeable(cameras, devicePosition, position))
        return problem;
    cameras.erase(cameras.begin() + position);
    return Store(cameras);
}

std::optional<std::string> NetworkCameraCommands::Store(const std::vector<NetworkCameraEntry>& cameras)
{
    CRegistryStore store(setup_.Capture().StorePath());
    if (!WriteNetworkCameras(store, cameras))
        return "The network cameras could not be saved to " + store.FilePath() + ".";
    // Reached only after a successful write, so a failed one leaves the device list as it was.
    setup_.ListDevicesAgain();
    return std::nullopt;
}
