#pragma once
// What the viewer knows of each listed image's motion: joined from the station's motion
// index (common/motion_index.h) by the save time and counter in the image's name. Pure;
// any thread.

#include "common/motion_index.h"

#include <cstdint>
#include <string>
#include <vector>

struct MotionMark {
    bool known = false; // the index holds a record for the image
    bool motion = false;
    uint8_t level = 0;

    bool operator==(const MotionMark&) const = default;
};

// One mark per name, in the names' order. Records sorted by time and counter (as
// ReadMotionIndex gives them); records of images not named are ignored, names without a
// record or not in the station's form are unknown.
std::vector<MotionMark> JoinMotionRecords(const std::vector<std::string>& names,
                                          const std::vector<MotionRecord>& records);
