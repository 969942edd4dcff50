#include "ostrevo/pipeline/eighth_scale_cells.h"

#include "ostrevo/base/frame_limits.h"

#include <algorithm>
#include <array>

namespace {

// The widest picture the frame limits allow, in blocks.
constexpr int32_t kMaxBlocksAcross = kMaxFrameSide / kJpegBlockSide;

// The blocks a span [begin, end) of pixels along one axis touches: first to last, the
// first and the last counting only their pixels inside the span, those between all 8.
struct BlockSpan {
    int32_t first = 0;
    int32_t last = 0;
    uint32_t firstPixels = 0;
    uint32_t lastPixels = 0;

    uint32_t PixelsOf(int32_t block) const
    {
        return block == first ? firstPixels : block == last ? lastPixels : kJpegBlockSide;
    }
};

BlockSpan SpanOf(int32_t begin, int32_t end)
{
    BlockSpan span;
    span.first = begin / kJpegBlockSide;
    span.last = (end - 1) / kJpegBlockSide;
    span.firstPixels = static_cast<uint32_t>(std::min(end, (span.first + 1) * kJpegBlockSide) - begin);
    span.lastPixels = static_cast<uint32_t>(end - span.last * kJpegBlockSide);
    return span;
}

// sums[i] += weight * bytes[i] for i < count. The loop over a fixed sixteen bytes, with
// no overlap possible between bytes and sums, is one the compiler vectorises.
void AddWeightedBytes(const uint8_t* __restrict bytes, uint32_t weight, uint32_t* __restrict sums, size_t count)
{
    constexpr size_t kChunk = 16;
    size_t i = 0;
    for (; i + kChunk <= count; i += kChunk)
        for (size_t k = 0; k < kChunk; ++k)
            sums[i + k] += weight * bytes[i + k];
    for (; i < count; ++i)
        sums[i] += weight * bytes[i];
}

bool BlocksMatch(const EighthScalePicture& picture)
{
    if (picture.width < kGridSize || picture.height < kGridSize)
        return false;
    const int64_t across = (static_cast<int64_t>(picture.width) + kJpegBlockSide - 1) / kJpegBlockSide;
    const int64_t down = (static_cast<int64_t>(picture.height) + kJpegBlockSide - 1) / kJpegBlockSide;
    return across <= kMaxBlocksAcross && picture.blocksAcross == across && picture.blocksDown == down
           && picture.bgr.size() == static_cast<uint64_t>(across) * static_cast<uint64_t>(down) * 3;
}

} // namespace

bool ComputeCellAveragesFromBlocks(const EighthScalePicture& picture, CellAverages& averages)
{
    if (!BlocksMatch(picture))
        return false;
    const int32_t cellWidth = picture.width / kGridSize;
    const int32_t cellHeight = picture.height / kGridSize;
    // The grid sits on the bottom rows of the picture, as the full measure reads its
    // bottom-up rows from the first.
    const int32_t top = picture.height - kGridSize * cellHeight;
    const uint64_t cellPixels = static_cast<uint64_t>(cellWidth) * static_cast<uint64_t>(cellHeight);
    const size_t rowBytes = static_cast<size_t>(picture.blocksAcross) * 3;

    // Each row of cells is summed down its block rows first, every block weighed by its
    // rows in the cell row (a sum of whole byte rows), then across
    // each cell's blocks weighed by their columns in the cell. A block column's sum is
    // at most a cell's height times 255: it stays far within 32 bits.
    std::array<uint32_t, kMaxBlocksAcross * 3> down;
    for (int row = 0; row < kGridSize; ++row) {
        const BlockSpan rows = SpanOf(top + row * cellHeight, top + (row + 1) * cellHeight);
        std::fill_n(down.begin(), rowBytes, 0u);
        for (int32_t block = rows.first; block <= rows.last; ++block)
            AddWeightedBytes(picture.bgr.data() + static_cast<size_t>(block) * rowBytes, rows.PixelsOf(block),
                             down.data(), rowBytes);
        for (int column = 0; column < kGridSize; ++column) {
            const BlockSpan columns = SpanOf(column * cellWidth, (column + 1) * cellWidth);
            uint64_t sums[3] = {};
            for (int32_t block = columns.first; block <= columns.last; ++block) {
                const uint32_t weight = columns.PixelsOf(block);
                const uint32_t* sum = down.data() + static_cast<size_t>(block) * 3;
                for (int c = 0; c < 3; ++c)
                    sums[c] += static_cast<uint64_t>(weight) * sum[c];
            }
            const auto blue = static_cast<uint32_t>(sums[0] / cellPixels);
            const auto green = static_cast<uint32_t>(sums[1] / cellPixels);
            const auto red = static_cast<uint32_t>(sums[2] / cellPixels);
            averages[static_cast<size_t>(kGridSize * column + row)] = red | green << 8 | blue << 16;
        }
    }
    return true;
}
