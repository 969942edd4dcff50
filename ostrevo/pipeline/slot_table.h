#pragma once
// The image worker's own copy of the settings it works from, refreshed only by its
// reload step, and the per-slot save counters. Owned and used by the image worker's
// thread alone; no lock guards it.

#include "ostrevo/settings/station_settings.h"

#include <array>
#include <cstdint>
#include <string>

struct SlotEntry {
    bool enabled = false; // takes part in multiplexing
    int32_t rotationDegrees = 0;
    int32_t HorzFlip = 0;
    int32_t VertFlip = 0;
    int32_t TriggerLevel = 10;
    int32_t SaveCount = 5;
    int32_t EnableStaticSave = 0;
    int32_t EnableStaticMotion = 0;
    int32_t EnableArchving = 0;
    int32_t EnableArchiveMotion = 0;
    std::string StaticPathFile;
    std::string ArchivePath;
    int32_t JpegQuality = 75;
    int32_t staticSavesSinceMotion = 0;
    int32_t archiveSavesSinceMotion = 0;
};

struct SlotTable {
    bool multiplexing = false;
    int32_t MuxerSpeed = 250; // ms, period of a multiplexed tick
    int32_t SaveEvery = 1000; // ms, period of a single-camera tick
    int32_t CameraNumber = 1;
    int32_t enabledSlotCount = 0;
    std::array<SlotEntry, kSlotCount> slots;
};
