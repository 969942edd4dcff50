#pragma once
// The average colour of every cell of the motion grid: the picture is divided into
// 10 x 10 cells of (width / 10) x (height / 10) pixels; leftover columns at the right
// and leftover rows at the top are not measured. The averages are exactly those of
// summing ReadPixel's red, green and blue over each cell in unsigned 32-bit sums and
// dividing each sum by the cell's pixel count, but the pixels are summed a strip of
// bytes at a time over whole rows so the loops vectorise. Any thread; no shared state.

#include "ostrevo/base/frame_buffer.h"

#include <array>
#include <cstdint>
#include <vector>

inline constexpr int kGridSize = 10;
inline constexpr int kGridCellCount = kGridSize * kGridSize;

// Packed averages (red | green << 8 | blue << 16) by cell index 10 * column + row,
// row 0 at the top of the picture.
using CellAverages = std::array<uint32_t, kGridCellCount>;

// Fills `averages` and returns true, or returns false when the grid cannot cover the
// frame: no pixels, fewer than 10 pixels across or up, or a pixel buffer shorter than
// the rows the descriptor's stride (biSizeImage / biHeight) addresses. `scratch` is
// working memory the caller keeps between frames.
bool ComputeCellAverages(const FrameBuffer& frame, std::vector<uint32_t>& scratch, CellAverages& averages);
