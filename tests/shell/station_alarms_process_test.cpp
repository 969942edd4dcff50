// The health alarms of the station without windows, end to end: the real program on the
// simulated devices writes each alarm's start and end to its error stream and runs the
// event command with the event, whose shell characters in the command's own argument stay
// text. Delays are set to a second in the store, so nothing waits long.

#include "ostrevo/capture/device/gst_setup.h"
#include "support/file_bytes.h"
#include "support/station_processes.h"
#include "support/wait_until.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Appends the event's JSON line to <folder>/events, one line per run.
constexpr const char* kRecorder = R"(#!/bin/sh
cat >> "$1/events"
)";

class StationAlarmsProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(StationProcesses::kStationPath));
        ASSERT_TRUE(EnsureGstInitialized());
        recorder = stations.File("record.sh");
        QFile script(QString::fromStdString(recorder));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(kRecorder);
        script.close();
        std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
        // The folder's name holds shell characters: it reaches the script as one argument.
        events = stations.File("ev; $(touch pwned) 'x'");
        std::filesystem::create_directories(events);
    }

    void Seed(const std::string& device, int inputPin, const std::function<void(StationSettings&)>& change)
    {
        stations.SeedStore(1, [&](StationSettings& settings, StationPersistentState& state) {
            settings.DeviceSerial = "simulated:" + device;
            settings.VideoFormat = "320x240 24 bit";
            settings.InputPin = inputPin;
            settings.SaveEvery = 200;
            settings.Alarms.EventCommand = "'" + recorder + "' \"" + events + "\"";
            settings.Alarms.AlarmFrozen = 0;
            settings.Alarms.AlarmCovered = 1;
            state.VideoOn = 1;
            change(settings);
        });
    }

    std::vector<QJsonObject> Events() const
    {
        std::vector<QJsonObject> lines;
        for (const QByteArray& line : QByteArray::fromStdString(ReadFileText(events + "/events")).split('\n')) {
            if (!line.isEmpty())
                lines.push_back(QJsonDocument::fromJson(line).object());
        }
        return lines;
    }

    bool HasEvent(const std::string& type, const std::string& alarm) const
    {
        for (const QJsonObject& event : Events()) {
            if (event.value("event").toString().toStdString() == type
                && event.value("alarm").toString().toStdString() == alarm)
                return true;
        }
        return false;
    }

    StationProcesses stations;
    std::string recorder;
    std::string events;
};

TEST_F(StationAlarmsProcess, AnArchiveFolderThatIsGoneIsADiskProblemUntilItIsBack)
{
    const std::string archive = stations.Archive(1, 'A');
    Seed("Simulated Camera", 0, [](StationSettings& settings) { settings.Cameras[0].EnableArchving = 1; });
    std::filesystem::remove_all(archive);
    QProcess& station = stations.Start();

    const std::string started = "Camera 1A: disk problem (an image could not be saved, with room on the disk)";
    ASSERT_TRUE(WaitUntil([&] { return stations.ErrorCount(station, started) == 1; }, 60000)) << stations.Errors(station);
    ASSERT_TRUE(WaitUntil([&] { return HasEvent("start", "disk"); }, 20000));

    std::filesystem::create_directories(archive);
    ASSERT_TRUE(WaitUntil([&] { return stations.ErrorCount(station, started + " ended") == 1; }, 60000))
        << stations.Errors(station);
    ASSERT_TRUE(WaitUntil([&] { return HasEvent("end", "disk"); }, 20000));
    EXPECT_EQ(StationProcesses::Stop(station), 0);

    for (const QJsonObject& event : Events()) {
        EXPECT_EQ(event.value("camera").toString(), "1A");
        EXPECT_EQ(event.value("device").toString(), "Simulated Camera");
    }
    EXPECT_FALSE(std::filesystem::exists(stations.File("pwned")));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

// The simulated capture card's input 1 is one plain colour: covered, not frozen.
TEST_F(StationAlarmsProcess, APlainColourInputIsCovered)
{
    Seed("Simulated Capture Card", 1, [](StationSettings& settings) { settings.Alarms.AlarmFrozen = 1; });
    QProcess& station = stations.Start();
    ASSERT_TRUE(WaitUntil([&] { return stations.ErrorCount(station, "Camera 1A: covered or blind") == 1; }, 60000))
        << stations.Errors(station);
    ASSERT_TRUE(WaitUntil([&] { return HasEvent("start", "covered"); }, 20000));
    EXPECT_EQ(StationProcesses::Stop(station), 0);
    EXPECT_EQ(stations.ErrorCount(station, "frozen"), 0);
}

} // namespace
