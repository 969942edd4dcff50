#pragma once
// The motion grid's cell averages from a 1/8-scale picture (eighth_scale_picture.h),
// agreeing with ComputeCellAverages on the full decode of the same JPEG. The grid is the
// full picture's: cells of (width / 10) x (height / 10) pixels, leftover columns at the
// right and leftover rows at the top left out. Each block is weighed by the pixels it
// shares with the cell: a block wholly inside counts 64 times, one a cell edge cuts
// counts as many times as it has pixels inside (8 x 4 for half a block, say), and the
// weighted sum is divided by the cell's pixels, truncated as the full measure truncates.
// The averages are not the full decode's exactly. The library rounds a block's colour
// (Cb, Cr) apart from the full transform, by up to one step, which is up to two in red or
// blue; sharp saturated edges ring past 0 and 255 in the full picture, where its pixels
// are clamped and the block averages are not (up to three on a saturated pinwheel); and
// a block an edge cuts stands for its part in the cell, which it matches only where the
// picture does not change within the block (up to six on the pinwheel in 1920 x 1080,
// whose cells of 108 rows cut blocks in half). The offsets are the same from frame to
// frame, so the motion levels, which compare frames, differ far less (within 2).
// Any thread; no shared state.

#include "ostrevo/base/eighth_scale_picture.h"
#include "ostrevo/pipeline/cell_averages.h"

// Fills `averages` and returns true, or returns false when the grid cannot cover the
// picture: fewer than 10 pixels across or up, or blocks that do not match its size.
bool ComputeCellAveragesFromBlocks(const EighthScalePicture& picture, CellAverages& averages);
