#pragma once
// Removes the motion index files (common/motion_index.h) whose hour's images are all
// gone. The keepers tell it of every image they delete; as they delete oldest first, the
// files of earlier hours are looked at once when the deletions move into a later hour,
// not at every deletion. Archive keeper thread only.

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

class MotionIndexSweeper {
public:
    void ImageDeleted(const std::string& folder, int cameraNumber, int slot, uint32_t timeValue);

private:
    // Per folder, camera and slot: the hour before which the files were last looked at.
    std::map<std::tuple<std::string, int, int>, uint32_t> sweptBefore_;
};

// Removes the slot's index files in the folder for hours before `before` of which no
// recorded image exists any more. The current hour's file is never among them, as the
// deleted images lie in the past.
void RemoveSpentMotionIndexes(const std::string& folder, int cameraNumber, int slot, uint32_t before);
