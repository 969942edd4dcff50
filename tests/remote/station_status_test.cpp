// The status a home-automation system reads: valid JSON whatever an alarm's text holds,
// with each alarm under the station or its slot.

#include "ostrevo/remote/station_status.h"

#include "support/recording_display.h"
#include "support/test_frames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

TEST(StationStatusTest, AlarmsLandUnderTheStationAndTheirSlotAsValidJson)
{
    RecordingDisplay display;
    CameraViews views(display);
    // Slot 1 alone gets an image, so it is the one expected to be active with height 240, while
    // slot 0 stays inactive.
    views[1].SetImage(test_frames::SolidFrame(320, 240, 24, 0x102030), false);
    AlarmSnapshot alarms;
    // Holds what a JSON string must escape (quotes, a backslash, a line break, a tab, a control
    // byte) and a letter outside ASCII. Written raw, one of them would stop the parser or change
    // the text compared at the end.
    const std::string oddText = "Camera 1B: \"frozen\" \\ picture\n\t\x01 é";
    alarms.station.push_back({AlarmKind::NoPicture, -1, std::chrono::system_clock::from_time_t(1700000000),
                              "Camera 1: no picture"});
    alarms.slots[1].push_back({AlarmKind::FrozenPicture, 1, std::chrono::system_clock::from_time_t(1700000100), oddText});

    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(StationStatusJson(1, true, views, alarms)), &error);
    // Stops here on broken JSON, because the lookups below would then read an empty document and
    // bury the parser's message.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonObject json = document.object();
    EXPECT_EQ(json["alarms"].toArray()[0].toObject()["alarm"].toString(), "no-picture");
    EXPECT_EQ(json["alarms"].toArray()[0].toObject()["since"].toInteger(), 1700000000);

    const QJsonArray slots = json["slots"].toArray();
    // The checks below find slots by position, so the list must hold all eight, including those
    // without a picture or alarm.
    ASSERT_EQ(slots.size(), 8);
    EXPECT_FALSE(slots[0].toObject()["active"].toBool());
    const QJsonObject slotB = slots[1].toObject();
    EXPECT_TRUE(slotB["active"].toBool());
    EXPECT_EQ(slotB["height"].toInt(), 240);
    const QJsonObject frozen = slotB["alarms"].toArray()[0].toObject();
    EXPECT_EQ(frozen["alarm"].toString(), "frozen");
    EXPECT_EQ(frozen["title"].toString(), "frozen picture");
    EXPECT_EQ(frozen["text"].toString().toStdString(), oddText);
    EXPECT_TRUE(slots[2].toObject()["alarms"].toArray().isEmpty());
}

} // namespace
