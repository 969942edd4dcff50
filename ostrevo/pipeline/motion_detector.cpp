/*
 * Both Measure overloads reduce their input to cell averages and hand them to Compare, which finds
 * the changes and then makes those averages the new reference. The cell list is cleared first, so
 * a failed reduction leaves it empty and the reference untouched.
 */
#include "ostrevo/pipeline/motion_detector.h"

#include "ostrevo/pipeline/eighth_scale_cells.h"

#include <cstdlib>

namespace {

int32_t ChannelDifference(uint32_t a, uint32_t b, unsigned shift)
{
    return std::abs(static_cast<int32_t>((a >> shift) & 0xFF) - static_cast<int32_t>((b >> shift) & 0xFF));
}

} // namespace

int32_t MotionDetector::Measure(const FrameBuffer& frame, int32_t triggerLevel)
{
    cells_.clear();
    CellAverages averages;
    if (!ComputeCellAverages(frame, columnSums_, averages))
        return 0;
    return Compare(averages, triggerLevel);
}

int32_t MotionDetector::Measure(const EighthScalePicture& picture, int32_t triggerLevel)
{
    cells_.clear();
    CellAverages averages;
    if (!ComputeCellAveragesFromBlocks(picture, averages))
        return 0;
    return Compare(averages, triggerLevel);
}

int32_t MotionDetector::Compare(const CellAverages& averages, int32_t triggerLevel)
{
    int32_t maxChange = 0;
    if (reference_.size() == averages.size()) {
        for (size_t i = 0; i < averages.size(); ++i) {
            // The mean is truncated: channel differences of 30, 2 and 0 give 10, which a
            // triggerLevel of 10 does not list.
            const int32_t change = (ChannelDifference(averages[i], reference_[i], 0)
                                    + ChannelDifference(averages[i], reference_[i], 8)
                                    + ChannelDifference(averages[i], reference_[i], 16))
                                   / 3;
            if (change > maxChange)
                maxChange = change;
            if (change > triggerLevel)
                cells_.push_back(static_cast<uint32_t>(i));
        }
    }
    // The reference moves on even when nothing exceeded the level, so slow drift is measured one
    // step at a time.
    reference_.assign(averages.begin(), averages.end());
    return maxChange;
}
