// A device's identity from the properties each kind of provider reports, and finding the
// wanted device again among those listed now.

#include "ostrevo/capture/device/device_identity.h"
#include "ostrevo/capture/device/gst_handles.h"
#include "ostrevo/capture/device/gst_setup.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Turns provider properties into identities, then looks for a wanted identity in a list of them.
// An identity holds three texts: the device node, a bus position or node number, and a serial,
// path or name. Providers fill different ones, and an empty text means the property was not
// usable. The search weighs these texts against each other, so a change in how they are filled
// also changes which device is found again.
TEST(DeviceIdentity, ReadFromEachProvidersProperties)
{
    ASSERT_TRUE(EnsureGstInitialized());
    using Properties = std::vector<std::pair<const char*, std::string>>;
    struct Case {
        const char* provider;
        Properties properties;
        DeviceIdentity identity;
    };
    // The third text takes the most telling property present: with "Maker_Cam_9", "portal:front"
    // and "portal-camera" all given, the device serial wins, then the object path, then the node
    // name. An object path starting with "v4l2:" gives the device node instead, without that
    // prefix. A name of 4096 characters is dropped, not shortened, and an object path of an
    // unknown kind with nothing beside it gives an empty identity.
    const Case cases[] = {
        {"the driver's, with the device database's serial",
         {{"device.api", "v4l2"},
          {"device.path", "/dev/video0"},
          {"v4l2.device.bus_info", "usb-0000:00:14.0-1"},
          {"device.serial", "Maker_Cam_123"}},
         {"/dev/video0", "usb-0000:00:14.0-1", "Maker_Cam_123"}},
        {"a media server's node of the same camera",
         {{"device.api", "v4l2"},
          {"object.path", "v4l2:/dev/video0"},
          {"api.v4l2.path", "/dev/video0"},
          {"api.v4l2.cap.bus_info", "usb-0000:00:14.0-1"}},
         {"/dev/video0", "usb-0000:00:14.0-1", ""}},
        {"a media server's node named only by its object path",
         {{"device.api", "v4l2"}, {"object.path", "v4l2:/dev/video3"}},
         {"/dev/video3", "", ""}},
        {"a media server's camera-stack camera, without a device node",
         {{"device.api", "libcamera"},
          {"object.path", "libcamera:/base/i2c@1/imx219@10"},
          {"api.libcamera.path", "/base/i2c@1/imx219@10"}},
         {"", "", "/base/i2c@1/imx219@10"}},
        {"a media server's virtual camera, told by its node's number and name",
         {{"media.class", "Video/Source"},
          {"node.name", "gst-launch-1.0"},
          {"node.description", "DeskCam"},
          {"object.serial", "36"}},
         {"", "36", "gst-launch-1.0"}},
        {"a media server's node with an object path of its own",
         {{"node.name", "portal-camera"}, {"object.path", "portal:front"}, {"object.serial", "41"}},
         {"", "41", "portal:front"}},
        {"a media server's node with the device database's serial",
         {{"node.name", "portal-camera"}, {"object.path", "portal:front"}, {"object.serial", "42"},
          {"device.serial", "Maker_Cam_9"}},
         {"", "42", "Maker_Cam_9"}},
        {"a media server's node with a name longer than any real one",
         {{"node.name", std::string(4096, 'n')}, {"object.serial", "43"}},
         {"", "43", ""}},
        {"one that tells nothing", {{"device.api", "unknown"}, {"object.path", "other:thing"}}, {}},
    };
    for (const Case& c : cases) {
        GstStructurePtr properties(gst_structure_new_empty("properties"));
        // The setter takes a variable number of arguments and needs the closing null to know where
        // they end.
        for (const auto& [name, value] : c.properties)
            gst_structure_set(properties.get(), name, G_TYPE_STRING, value.c_str(), nullptr);
        EXPECT_EQ(IdentityFromProperties(properties.get()), c.identity) << c.provider;
    }
    EXPECT_TRUE(IdentityFromProperties(nullptr).Empty());

    // A number where a text belongs counts as absent.
    GstStructurePtr numbered(gst_structure_new("properties", "node.name", G_TYPE_STRING, "cam", "object.serial",
                                               G_TYPE_INT, 44, nullptr));
    // Only the field of the wrong type is lost: the integer 44 leaves the second text empty, while
    // the name "cam" is still read.
    EXPECT_EQ(IdentityFromProperties(numbered.get()), (DeviceIdentity{"", "", "cam"}));
}

TEST(DeviceIdentity, FindsTheWantedDeviceByBusPositionThenUniqueSerialThenNode)
{
    const DeviceIdentity wanted{"/dev/video2", "usb-1", "Cam_A"};
    struct Case {
        const char* what;
        std::vector<DeviceIdentity> devices;
        int found;
    };
    // A match on one text can be overruled by another. "usb-1" with serial "Cam_C" is refused,
    // because the serial shows a different camera on the same port. "Cam_A" on "usb-3" is accepted
    // while one device has that serial, but two of them give -1, as neither can be preferred. The
    // node "/dev/video2" counts only when the listed device has no bus position to contradict it,
    // so "usb-4" there is refused.
    const Case cases[] = {
        {"itself", {{"/dev/video0", "usb-2", "Cam_B"}, wanted}, 1},
        {"replugged at another node", {{"/dev/video0", "usb-2", "Cam_B"}, {"/dev/video6", "usb-1", "Cam_A"}}, 1},
        {"moved to another port", {{"/dev/video0", "usb-2", "Cam_B"}, {"/dev/video4", "usb-3", "Cam_A"}}, 1},
        {"same serial twice (identical cameras), on other ports",
         {{"/dev/video0", "usb-2", "Cam_A"}, {"/dev/video4", "usb-3", "Cam_A"}},
         -1},
        {"another camera on its port", {{"/dev/video2", "usb-1", "Cam_C"}}, -1},
        {"another camera at its node", {{"/dev/video2", "usb-4", ""}}, -1},
        {"a node without a bus position", {{"/dev/video0", "", ""}, {"/dev/video2", "", ""}}, 1},
        {"gone", {{"/dev/video0", "usb-2", "Cam_B"}}, -1},
        {"nothing listed", {}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindIdentity(c.devices, wanted), c.found) << c.what;

    // A single known text is enough when it is all the wanted identity has, first the node and
    // then the path.
    EXPECT_EQ(FindIdentity({{"/dev/video0", "", ""}, {"/dev/video1", "", ""}}, {"/dev/video1", "", ""}), 1);
    EXPECT_EQ(FindIdentity({{"", "", "/base/imx219"}}, {"", "", "/base/imx219"}), 0);
    // Empty texts never count as equal, so an empty wanted identity does not match even the empty
    // one at index 0.
    EXPECT_EQ(FindIdentity({{}, {"/dev/video0", "usb-2", ""}}, {}), -1);

    // A media server's node that came back under a new number is found by its name, as
    // long as no other node has that name; while it lives its number tells it apart.
    const DeviceIdentity node{"", "36", "gst-launch-1.0"};
    // Number 36 is no longer listed, so the name decides and leads to the node now numbered 58.
    EXPECT_EQ(FindIdentity({{"", "", "/base/imx219"}, {"", "58", "gst-launch-1.0"}}, node), 1);
    EXPECT_EQ(FindIdentity({{"", "58", "gst-launch-1.0"}, {"", "59", "gst-launch-1.0"}}, node), -1);
    // The matching number 36 settles it before the shared name is considered, so the duplicate
    // that made the previous search fail does no harm here.
    EXPECT_EQ(FindIdentity({{"", "58", "gst-launch-1.0"}, {"", "36", "gst-launch-1.0"}}, node), 1);
}

} // namespace
