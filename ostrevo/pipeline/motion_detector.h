#pragma once
// The motion measure of one camera slot: each frame is reduced to the average colours
// of a 10 x 10 grid of cells and compared with the averages kept from the slot's
// previous measured frame. Owned and called by the image worker's thread alone.

#include "ostrevo/base/eighth_scale_picture.h"
#include "ostrevo/base/frame_buffer.h"
#include "ostrevo/pipeline/cell_averages.h"

#include <cstdint>
#include <vector>

class MotionDetector {
public:
    // The largest cell change (0..255) against the previous measured frame, listing
    // the cells whose change exceeds triggerLevel (cell i = 10 * column + row, row 0 at
    // the top). The first measure of a slot has nothing to compare with: it returns 0,
    // lists no cells and keeps the frame as the reference. A frame the grid cannot
    // cover (narrower or lower than 10 pixels, without pixels, or whose pixel buffer is
    // shorter than its descriptor says) returns 0, lists no cells and leaves the
    // reference as it was, so the next measurable frame is compared with the last
    // measurable one.
    int32_t Measure(const FrameBuffer& frame, int32_t triggerLevel);
    // The same measure on a camera picture decoded at 1/8 scale (eighth_scale_cells.h);
    // a slot may take its frames either way, and each is compared with the last.
    int32_t Measure(const EighthScalePicture& picture, int32_t triggerLevel);

    // Forgets the reference: the next measure has nothing to compare with, as the first
    // one. Called when the device started again, whose first frame is no news against the
    // last one before it stopped.
    void Reset() { reference_.clear(); }

    // The cells listed by the last Measure, ascending.
    const std::vector<uint32_t>& Cells() const { return cells_; }

private:
    int32_t Compare(const CellAverages& averages, int32_t triggerLevel);

    std::vector<uint32_t> reference_; // packed averages (red | green << 8 | blue << 16), 0 or 100
    std::vector<uint32_t> cells_;
    std::vector<uint32_t> columnSums_; // scratch kept between frames so measuring allocates nothing
};
