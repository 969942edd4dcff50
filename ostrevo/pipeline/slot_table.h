#pragma once
// The image worker's own copy of the settings it works from, refreshed only by its
// reload step, and the per-slot save counters. Owned and used by the image worker's
// thread alone; no lock guards it.

#include "ostrevo/base/slots.h"
#include "ostrevo/settings/save_pace.h"

#include <array>
#include <cstdint>
#include <string>

struct SlotEntry {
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
    SavePace pace;
    int32_t CameraNumber = 1;
    std::array<SlotEntry, kSlotCount> slots;
};
