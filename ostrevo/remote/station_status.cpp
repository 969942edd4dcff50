/*
 * Builds the status reply by appending JSON text piece by piece. StationStatusJson writes the
 * station's part and then one object per slot, using AlarmsJson for the alarm lists of both, while
 * JsonString escapes the alarm texts. Nothing is kept between calls.
 */
#include "ostrevo/remote/station_status.h"

#include "ostrevo/base/slots.h"

#include <cstdio>

namespace {

std::string AlarmsJson(const std::vector<ActiveAlarm>& alarms)
{
    std::string json = "[";
    for (const ActiveAlarm& alarm : alarms) {
        const auto since =
            std::chrono::duration_cast<std::chrono::seconds>(alarm.since.time_since_epoch()).count();
        // A length of 1 means only the opening bracket is there, so the first alarm gets no comma.
        json += std::string(json.size() > 1 ? "," : "") + "{\"alarm\":" + JsonString(AlarmKey(alarm.kind))
            + ",\"title\":" + JsonString(AlarmTitle(alarm.kind)) + ",\"since\":" + std::to_string(since)
            + ",\"text\":" + JsonString(alarm.text) + "}";
    }
    return json + "]";
}

} // namespace

std::string JsonString(const std::string& text)
{
    std::string json = "\"";
    for (const char c : text) {
        // Where char is signed, the bytes of a UTF-8 letter are negative and would pass the
        // control character test below; as unsigned they are copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

std::string StationStatusJson(int cameraNumber, bool captureRunning, const CameraViews& views,
                              const AlarmSnapshot& alarms)
{
    std::string json = "{\"camera\":" + std::to_string(cameraNumber)
        + ",\"captureRunning\":" + (captureRunning ? "true" : "false") + ",\"alarms\":" + AlarmsJson(alarms.station)
        + ",\"slots\":[";
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const CameraView::Snapshot snapshot = views[slot].TakeSnapshot();
        // An active slot without a picture yet is reported as inactive, and its size and motion
        // are left out.
        const bool showing = snapshot.active && snapshot.image;
        // Camera 2's slot A is named "2A".
        json += std::string(slot == 0 ? "" : ",") + "{\"slot\":\"" + SlotLetter(slot) + "\",\"name\":\""
            + std::to_string(cameraNumber) + SlotLetter(slot) + "\",\"active\":" + (showing ? "true" : "false");
        if (showing) {
            json += ",\"width\":" + std::to_string(snapshot.image->header().biWidth)
                + ",\"height\":" + std::to_string(snapshot.image->header().biHeight)
                + ",\"motion\":" + (snapshot.motionCells.empty() ? "false" : "true");
        }
        // Written for inactive slots too, so their alarms still show.
        json += ",\"alarms\":" + AlarmsJson(alarms.slots[slot]) + "}";
    }
    return json + "]}\n";
}
