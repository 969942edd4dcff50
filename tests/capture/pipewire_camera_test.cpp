// A camera a desktop offers through PipeWire, as the device list meets it on a real
// session: listed once with its own format, told by the server's names for its node, and
// found again by them once its process has ended and started again.

#include "ostrevo/capture/device/device_identity.h"
#include "ostrevo/capture/format_listing.h"
#include "ostrevo/capture/monitored_devices.h"
#include "support/memory_choice_list.h"
#include "support/pipewire_suite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<DeviceIdentity> ListedIdentities()
{
    std::vector<DeviceIdentity> identities;
    for (const auto& device : EnumerateMonitoredDevices())
        identities.push_back(device->Identity());
    return identities;
}

DeviceIdentity CameraIdentity(int position)
{
    return EnumerateMonitoredDevices().at(position)->Identity();
}

class PipeWireCamera : public PipeWireSuite<> {};

TEST_F(PipeWireCamera, IsListedOnceWithItsOwnFormatAndTheNamesOfItsNode)
{
    const auto devices = EnumerateMonitoredDevices();
    const int position = CameraPosition();
    EXPECT_EQ(std::count_if(devices.begin(), devices.end(),
                            [](const auto& device) { return device->FriendlyName() == PipeWireSession::kCameraName; }),
              1);

    const auto types = devices[position]->MediaTypes();
    ASSERT_TRUE(types.has_value());
    MemoryChoiceList formats;
    EXPECT_GT(FillFormatList(*types, &formats), 0);
    EXPECT_NE(formats.FindExact(PipeWireSession::kCameraFormat), -1);

    const DeviceIdentity identity = devices[position]->Identity();
    EXPECT_TRUE(identity.path.empty()) << "a virtual camera has no device node";
    EXPECT_EQ(identity.serial, "gst-launch-1.0") << "its node's name";
    EXPECT_FALSE(identity.busInfo.empty()) << "its node's number";
    EXPECT_TRUE(std::all_of(identity.busInfo.begin(), identity.busInfo.end(), [](char c) { return c >= '0' && c <= '9'; }))
        << identity.busInfo;
}

TEST_F(PipeWireCamera, IsFoundAgainByItsIdentityOnceItsProcessStartsAgain)
{
    const DeviceIdentity stored = CameraIdentity(CameraPosition());

    Session().UnplugCamera();
    ASSERT_TRUE(WaitUntil([] { return CameraPosition() < 0; }, PipeWireSession::kLimitMs));
    EXPECT_EQ(FindIdentity(ListedIdentities(), stored), -1);

    ASSERT_TRUE(Session().PlugCamera());
    ASSERT_TRUE(WaitUntil([] { return CameraPosition() >= 0; }, PipeWireSession::kLimitMs));
    const int position = CameraPosition();
    EXPECT_EQ(FindIdentity(ListedIdentities(), stored), position);
    // The server numbers the new node afresh: the name alone found it.
    EXPECT_NE(CameraIdentity(position).busInfo, stored.busInfo);
    EXPECT_EQ(CameraIdentity(position).serial, stored.serial);
}

} // namespace
