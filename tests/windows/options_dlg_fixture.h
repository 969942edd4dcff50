#pragma once
// A started station on the simulated devices, with its store and camera folders in a
// temporary folder, a recorded display and recorded messages, and the camera options
// dialog of one of its slots opened on it with choosers that answer as the test says.

#include "ostrevo/settings/settings_persistence.h"
#include "ostrevo/shell/station.h"
#include "ostrevo/windows/options_dlg.h"
#include "support/in_process_station.h"
#include "support/recording_display.h"
#include "support/recording_messages.h"
#include "support/wait_until.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class OptionsDlgTest : public InProcessStationTest<RecordingDisplay> {
protected:
    // The dialog is closed before the station stops.
    ~OptionsDlgTest() override { dialog.reset(); }

    // Writes the settings an earlier run would have saved.
    void SeedStore(const std::function<void(StationSettings&)>& change)
    {
        InProcessStationTest::SeedStore([&](StationSettings& settings, StationPersistentState&) { change(settings); });
    }

    // What the store holds now, read as the next start would.
    struct StoredSettings {
        int32_t SaveEvery = 0;
        int32_t MuxerSpeed = 0;
        std::array<CameraSettings, kSlotCount> Cameras;
    };
    StoredSettings Stored() const
    {
        CRegistryStore store(StorePath());
        StationSettings settings;
        LoadSettings(store, settings);
        return {settings.SaveEvery, settings.MuxerSpeed, settings.Cameras};
    }

    Station& StartStation()
    {
        MakeStation().Start("ostrevo");
        EXPECT_TRUE(station->SettingsLoaded());
        return *station;
    }

    COptionsDlg& OpenOptions(int slot = 0)
    {
        if (!station)
            StartStation();
        OptionsDlgHooks hooks;
        hooks.chooseFont = [this](QWidget*, const LogFont& font, uint32_t color) {
            fontChooserStart = TextFontChoice{font, color};
            return fontChoice;
        };
        hooks.chooseColor = [this](QWidget*, uint32_t color) {
            colorChooserStart = color;
            return colorChoice;
        };
        hooks.openManual = [this] { ++manualOpened; };
        dialog = std::make_unique<COptionsDlg>(*station, slot, messages, std::move(hooks));
        dialog->show();
        return *dialog;
    }

    QLineEdit& Edit(int id) { return Get<QLineEdit>(id); }
    QComboBox& List(int id) { return Get<QComboBox>(id); }
    QCheckBox& Check(int id) { return Get<QCheckBox>(id); }
    void Type(int id, const std::string& text) { Edit(id).setText(QString::fromStdString(text)); }
    void Press(int id) { Get<QPushButton>(id).click(); }

    // The texts of the messages shown since the last call.
    std::vector<std::string> NewMessages()
    {
        std::vector<std::string> texts;
        const std::vector<ShownMessage> shown = messages.Shown();
        for (size_t i = messagesSeen; i < shown.size(); ++i) {
            texts.push_back(shown[i].text);
            EXPECT_EQ(shown[i].caption, "Invalid Value") << shown[i].text;
            EXPECT_EQ(shown[i].icon, MessageIcon::Warning) << shown[i].text;
        }
        messagesSeen = shown.size();
        return texts;
    }

    template <typename Widget>
    Widget& Get(int id)
    {
        auto* widget = qobject_cast<Widget*>(dialog->Control(id));
        EXPECT_NE(widget, nullptr) << "control " << id;
        if (!widget)
            throw std::runtime_error("no such control");
        return *widget;
    }

    std::unique_ptr<COptionsDlg> dialog;
    size_t messagesSeen = 0;

    std::optional<TextFontChoice> fontChoice;
    std::optional<uint32_t> colorChoice;
    std::optional<TextFontChoice> fontChooserStart;
    std::optional<uint32_t> colorChooserStart;
    int manualOpened = 0;
};
