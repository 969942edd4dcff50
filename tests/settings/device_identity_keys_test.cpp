// The station keys that tell the stored device again: saved and loaded beside Device,
// and empty when a store of an earlier version lacks them.

#include "ostrevo/settings/settings_persistence.h"

#include "support/raw_registry.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceIdentityKeys, SavedAndLoadedBesideTheDevicePosition)
{
    TempDir dir;
    const std::string path = dir.File("registry.sqlite");
    StationSettings saved;
    saved.Device = 3;
    saved.DevicePath = "/dev/video4";
    saved.DeviceBusInfo = "usb-0000:00:14.0-2";
    saved.DeviceSerial = "Maker_Webcam_0001";
    {
        // The block closes this store before the file is read again, so what follows comes from
        // disk and not from the writer.
        CRegistryStore store(path);
        ASSERT_TRUE(SaveSettings(store, saved, StationPersistentState{}));
    }
    RawRegistry raw(path);
    // Reads the row without the store class: a round trip alone would not show a change of type or
    // bytes.
    const auto stored = raw.GetValue(ProgramKeyPath(1), "DeviceBusInfo");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->first, CRegistryStore::kTypeString);
    // The length counts 18 characters and the NUL; without it the string would end before the NUL
    // and the comparison would fail.
    EXPECT_EQ(stored->second, std::string("usb-0000:00:14.0-2", 19)); // with its terminating NUL

    StationSettings loaded;
    CRegistryStore store(path);
    LoadSettings(store, loaded);
    EXPECT_EQ(loaded.Device, 3);
    EXPECT_EQ(loaded.DevicePath, "/dev/video4");
    EXPECT_EQ(loaded.DeviceBusInfo, "usb-0000:00:14.0-2");
    EXPECT_EQ(loaded.DeviceSerial, "Maker_Webcam_0001");
}

TEST(DeviceIdentityKeys, AStoreWithoutThemLoadsThemEmpty)
{
    TempDir dir;
    const std::string path = dir.File("registry.sqlite");
    // The temporary store opens the file first and is closed at the end of the statement, before
    // the raw write.
    ASSERT_TRUE(CRegistryStore(path).IsOpen());
    // Four little-endian bytes for 2, with the length given because the literal contains NULs.
    RawRegistry(path).PutValue(ProgramKeyPath(1), "Device", CRegistryStore::kTypeBinary, std::string("\x02\0\0\0", 4));

    StationSettings loaded;
    CRegistryStore store(path);
    LoadSettings(store, loaded);
    EXPECT_EQ(loaded.Device, 2);
    EXPECT_EQ(loaded.DevicePath, "");
    EXPECT_EQ(loaded.DeviceBusInfo, "");
    EXPECT_EQ(loaded.DeviceSerial, "");
}

} // namespace
