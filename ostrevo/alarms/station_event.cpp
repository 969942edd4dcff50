/*
 * Turns a StationEvent into a list of environment variables and into a line of JSON. Both builders
 * take the type, camera, slot and time from the same helpers, so the two forms agree on them. Only
 * the environment drops NUL characters from the free texts; JSON can escape them.
 */
#include "ostrevo/alarms/station_event.h"

#include "ostrevo/base/slots.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <ctime>

namespace {

std::string WithoutNul(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    return text;
}

std::string SlotName(int slot)
{
    // A number outside the slots, such as -1 or kSlotCount, gives an empty name, which leaves
    // EventCameraName with the bare camera number.
    return slot >= 0 && slot < kSlotCount ? std::string(1, SlotLetter(slot)) : std::string();
}

} // namespace

std::string EventTypeName(StationEventType type)
{
    switch (type) {
    case StationEventType::AlarmStart:
        return "start";
    case StationEventType::AlarmEnd:
        return "end";
    case StationEventType::MotionStart:
        return "motion-start";
    case StationEventType::MotionEnd:
        return "motion-end";
    case StationEventType::Test:
        return "test";
    }
    // Reached only by a value that is no enumerator; without a default case the compiler can warn
    // about an unnamed type.
    return {};
}

std::string EventCameraName(int cameraNumber, int slot)
{
    return std::to_string(cameraNumber) + SlotName(slot);
}

std::string IsoTime(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    // A four-digit year makes 20 characters plus the closing NUL, which fits; on 0 the buffer's
    // contents are unspecified, so they are not used.
    if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) == 0)
        return {};
    return text;
}

std::vector<std::pair<std::string, std::string>> EventEnvironment(const StationEvent& event)
{
    return {
        {"OSTREVO_EVENT", EventTypeName(event.type)},
        {"OSTREVO_ALARM", event.alarm ? AlarmKey(*event.alarm) : std::string()},
        {"OSTREVO_CAMERA", EventCameraName(event.cameraNumber, event.slot)},
        {"OSTREVO_SLOT", SlotName(event.slot)},
        {"OSTREVO_DEVICE", WithoutNul(event.device)},
        {"OSTREVO_TEXT", WithoutNul(event.text)},
        {"OSTREVO_TIME", IsoTime(event.time)},
        {"OSTREVO_IMAGE", WithoutNul(event.image)},
        {"OSTREVO_MERGED", std::to_string(event.merged)},
    };
}

std::string EventJsonLine(const StationEvent& event)
{
    QJsonObject line;
    const auto text = [](const std::string& value) { return QString::fromStdString(value); };
    line.insert(QStringLiteral("event"), text(EventTypeName(event.type)));
    line.insert(QStringLiteral("alarm"), text(event.alarm ? AlarmKey(*event.alarm) : std::string()));
    line.insert(QStringLiteral("camera"), text(EventCameraName(event.cameraNumber, event.slot)));
    line.insert(QStringLiteral("slot"), text(SlotName(event.slot)));
    line.insert(QStringLiteral("device"), text(event.device));
    line.insert(QStringLiteral("text"), text(event.text));
    line.insert(QStringLiteral("time"), text(IsoTime(event.time)));
    line.insert(QStringLiteral("image"), text(event.image));
    line.insert(QStringLiteral("merged"), event.merged);
    // Compact output has no line breaks and newlines inside a text are escaped, so the one added
    // here is the line's only one.
    return QJsonDocument(line).toJson(QJsonDocument::Compact).toStdString() + "\n";
}
