#include "ostrevo/pipeline/eighth_scale_cells.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr int32_t kBlockSide = 8;

// A block and the pixels of it that lie in a span of the picture along one axis.
struct BlockShare {
    int32_t block = 0;
    uint32_t pixels = 0;
};

// The blocks a span [begin, end) of pixels touches, with their shares, in order.
std::vector<BlockShare> SharesOf(int32_t begin, int32_t end)
{
    std::vector<BlockShare> shares;
    for (int32_t block = begin / kBlockSide; block * kBlockSide < end; ++block) {
        const int32_t from = std::max(begin, block * kBlockSide);
        const int32_t to = std::min(end, (block + 1) * kBlockSide);
        shares.push_back({block, static_cast<uint32_t>(to - from)});
    }
    return shares;
}

bool BlocksMatch(const EighthScalePicture& picture)
{
    if (picture.width < kGridSize || picture.height < kGridSize)
        return false;
    const int64_t across = (static_cast<int64_t>(picture.width) + kBlockSide - 1) / kBlockSide;
    const int64_t down = (static_cast<int64_t>(picture.height) + kBlockSide - 1) / kBlockSide;
    return picture.blocksAcross == across && picture.blocksDown == down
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

    std::array<std::vector<BlockShare>, kGridSize> columnShares;
    for (int column = 0; column < kGridSize; ++column)
        columnShares[column] = SharesOf(column * cellWidth, (column + 1) * cellWidth);

    for (int row = 0; row < kGridSize; ++row) {
        const std::vector<BlockShare> rowShares = SharesOf(top + row * cellHeight, top + (row + 1) * cellHeight);
        for (int column = 0; column < kGridSize; ++column) {
            uint64_t sums[3] = {};
            for (const BlockShare& down : rowShares) {
                const uint8_t* blockRow = picture.bgr.data() + static_cast<size_t>(down.block) * rowBytes;
                for (const BlockShare& across : columnShares[column]) {
                    const uint8_t* block = blockRow + static_cast<size_t>(across.block) * 3;
                    const uint64_t weight = static_cast<uint64_t>(down.pixels) * across.pixels;
                    for (int c = 0; c < 3; ++c)
                        sums[c] += weight * block[c];
                }
            }
            const auto blue = static_cast<uint32_t>(sums[0] / cellPixels);
            const auto green = static_cast<uint32_t>(sums[1] / cellPixels);
            const auto red = static_cast<uint32_t>(sums[2] / cellPixels);
            averages[static_cast<size_t>(kGridSize * column + row)] = red | green << 8 | blue << 16;
        }
    }
    return true;
}
