#pragma once
// A station with its main window and device-setup window, made as the window build makes
// them, on the simulated devices with a store in a temporary folder; messages are
// recorded instead of shown, so no modal box blocks a test. The station starts when the
// test says, after it seeded the store or added devices, and is stopped at the end.

#include "ostrevo/settings/settings_persistence.h"
#include "ostrevo/windows/station_dlg.h"
#include "support/catalog_entry.h"
#include "support/in_process_station.h"
#include "support/recording_messages.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class WindowedStationTest : public InProcessStationTest<WidgetStationDisplay> {
protected:
    static constexpr const char* kCardFormat = "320x240 24 bit";

    // The windows are closed once the workers that write to them have stopped.
    ~WindowedStationTest() override
    {
        ExitStation();
        window.reset();
    }

    // What read returns from the settings a later run would load.
    template <typename Read>
    auto FromStore(const Read& read) const
    {
        CRegistryStore store(StorePath());
        StationSettings settings;
        LoadSettings(store, settings);
        return read(settings);
    }

    // What read returns from the live settings, read under their lock.
    template <typename Read>
    auto FromSettings(const Read& read) const
    {
        const auto lock = station->Settings().Lock();
        EXPECT_TRUE(lock);
        return read(station->Settings());
    }

    // Starts the station made already (to add devices to its list first), or a new one.
    void Start()
    {
        if (!station)
            MakeStation();
        StationWindowHooks hooks;
        hooks.openManual = [this] { ++manualOpened; };
        hooks.autostartEntry = autostartEntry;
        hooks.showProblem = [this](const std::string& text) {
            messages.Show(text, "Start with the desktop", MessageIcon::Error);
        };
        window = std::make_unique<CStationDlg>(*station, display, std::move(hooks));
        window->Start("ostrevo");
        ASSERT_TRUE(WaitUntil([&] { return station->SettingsLoaded(); }));
        ASSERT_TRUE(DisplayApplied());
    }

    CModelessDlg& DeviceWindow() { return *window->DeviceSetupWindow(); }

    // The messages shown with a caption.
    std::vector<ShownMessage> MessagesCaptioned(const std::string& caption) const
    {
        std::vector<ShownMessage> found;
        for (const ShownMessage& message : messages.Shown())
            if (message.caption == caption)
                found.push_back(message);
        return found;
    }

    // A device's position in the station's device list, or -1; before the station is
    // made, in the list of a station on the same store.
    int DeviceIndex(const std::string& name) const
    {
        if (station)
            return PositionOf(station->Capture().Catalog(), name);
        RecordingMessages unused;
        CDXVideo catalog(unused, StorePath());
        ChoiceListModel devices;
        catalog.ListDevices(&devices);
        const auto& entries = devices.Entries();
        const auto it = std::find(entries.begin(), entries.end(), name);
        return it == entries.end() ? -1 : static_cast<int>(it - entries.begin());
    }

    // Runs the window thread until the display has applied every value written so far.
    bool DisplayApplied()
    {
        return WaitUntil([&] { return display.PendingCount() == 0; });
    }

    // Whether a frame's pixel near its bottom-left corner is near a colour (0xRRGGBB).
    static bool NearColour(const FrameBuffer& frame, uint32_t rgb)
    {
        const uint32_t pixel = ReadPixel(frame.descriptor, 2, 2, frame.pixels.data());
        for (int shift : {0, 8, 16}) {
            const int difference = static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF);
            if (difference > 40 || difference < -40)
                return false;
        }
        return true;
    }

    std::unique_ptr<CStationDlg> window;
    int manualOpened = 0;
    // The autostart entry the File menu's item uses; empty: no such item.
    std::string autostartEntry;
};
