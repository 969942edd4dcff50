#pragma once
// The overlay settings a slot's view holds, copied from the slot's settings at each
// reload of the image worker.

#include "common/log_font.h"

#include <cstdint>
#include <string>

struct OverlaySettings {
    int32_t EnableOverlay = 0;
    std::string OverlayText;
    LogFont OverlayFont;
    uint32_t TextColor = 0;
    uint32_t BackgroundColor = 0;
    int32_t OverlayEffect = 0;
    std::string HORZ;
    std::string VERT;
};
