#pragma once
// The station's status as the remote view serves it (/status.json), for home-automation
// systems: the camera number, whether the capture device runs, the station's alarms, and
// each slot's state, picture size, motion and alarms. An alarm is
//   {"alarm": "frozen", "title": "frozen picture", "since": <Unix time>, "text": "..."}
// Any thread.

#include "ostrevo/alarms/alarm_snapshot.h"
#include "ostrevo/pipeline/camera_view.h"

#include <string>

std::string StationStatusJson(int cameraNumber, bool captureRunning, const CameraViews& views,
                              const AlarmSnapshot& alarms);

// The text as a JSON string, quotes included.
std::string JsonString(const std::string& text);
