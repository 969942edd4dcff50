#include "ostrevo/pipeline/cell_averages.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

namespace {

// Bytes of one strip: the widest run whose 16-bit lane sums stay in registers.
constexpr size_t kStripBytes = 64;
constexpr size_t kStripWords = kStripBytes / 2;
// Rows whose bytes (at most 255) or 5-bit fields (at most 31) a 16-bit lane can sum.
constexpr int kRowsPerByteBatch = 65535 / 255;
constexpr int kRowsPerFieldBatch = 65535 / 31;

// Lanes of bytes and of 16-bit sums; GCC and Clang map them onto the target's vector
// registers, so a strip's sums stay in registers across all the rows of a batch.
using ByteLanes = uint8_t __attribute__((vector_size(16)));
using WordLanes = uint16_t __attribute__((vector_size(16)));
constexpr size_t kBytesPerLoad = sizeof(ByteLanes);
constexpr size_t kLoadsPerStrip = kStripBytes / kBytesPerLoad;

static_assert(std::endian::native == std::endian::little, "bytes interleaved with zeros are read as 16-bit lanes");

// Adds the low and high eight bytes at `bytes`, widened to 16 bits, into two lanes.
inline void AddWidened(const uint8_t* bytes, WordLanes& low, WordLanes& high)
{
    ByteLanes loaded;
    std::memcpy(&loaded, bytes, sizeof loaded);
    const ByteLanes zero = {};
    // Interleaving with zero bytes is zero extension on a little-endian target.
    low += reinterpret_cast<WordLanes>(
        __builtin_shufflevector(loaded, zero, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
    high += reinterpret_cast<WordLanes>(
        __builtin_shufflevector(loaded, zero, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31));
}

// sums[k] += the bytes at offset k of `rows` rows, for k < kStripBytes.
void AddByteStrip(const uint8_t* first, size_t stride, int rows, uint32_t* sums)
{
    for (int done = 0; done < rows; done += kRowsPerByteBatch) {
        const int batch = std::min(kRowsPerByteBatch, rows - done);
        WordLanes lanes[2 * kLoadsPerStrip] = {};
        const uint8_t* row = first + static_cast<size_t>(done) * stride;
        for (int r = 0; r < batch; ++r, row += stride) {
            // The next strip reads this row's next cache line; asking for it now has it
            // at hand when the strip comes back to this row, where the hardware's own
            // prefetch, which follows front-to-back reading, would not.
            __builtin_prefetch(row + kStripBytes);
#pragma GCC unroll 4
            for (size_t load = 0; load < kLoadsPerStrip; ++load)
                AddWidened(row + load * kBytesPerLoad, lanes[2 * load], lanes[2 * load + 1]);
        }
        for (size_t load = 0; load < kLoadsPerStrip; ++load)
            for (size_t k = 0; k < kBytesPerLoad / 2; ++k) {
                sums[load * kBytesPerLoad + k] += lanes[2 * load][k];
                sums[load * kBytesPerLoad + kBytesPerLoad / 2 + k] += lanes[2 * load + 1][k];
            }
    }
}

// For 5-5-5 words: sums[3k], sums[3k + 1], sums[3k + 2] += the blue, green and red
// fields of word k of `rows` rows, for k < kStripWords.
void AddWordStrip(const uint8_t* first, size_t stride, int rows, uint32_t* sums)
{
    for (int done = 0; done < rows; done += kRowsPerFieldBatch) {
        const int batch = std::min(kRowsPerFieldBatch, rows - done);
        uint16_t blue[kStripWords] = {};
        uint16_t green[kStripWords] = {};
        uint16_t red[kStripWords] = {};
        const uint8_t* row = first + static_cast<size_t>(done) * stride;
        for (int r = 0; r < batch; ++r, row += stride) {
            for (size_t k = 0; k < kStripWords; ++k) {
                const auto word = static_cast<uint16_t>(row[2 * k] | row[2 * k + 1] << 8);
                blue[k] = static_cast<uint16_t>(blue[k] + (word & 0x1F));
                green[k] = static_cast<uint16_t>(green[k] + ((word >> 5) & 0x1F));
                red[k] = static_cast<uint16_t>(red[k] + ((word >> 10) & 0x1F));
            }
        }
        for (size_t k = 0; k < kStripWords; ++k) {
            sums[3 * k] += blue[k];
            sums[3 * k + 1] += green[k];
            sums[3 * k + 2] += red[k];
        }
    }
}

// The per-offset sums over `rows` rows of `units` units (bytes, or 5-5-5 words), where
// a strip covers `stripUnits` units and adds `sumsPerUnit` sums per unit. A row too
// short for one strip is summed unit by unit; the last strip of a longer row is moved
// back to end at the row's end and only its units not yet summed are kept.
template <typename AddStrip, typename AddUnit>
void SumBand(const uint8_t* first, size_t stride, int rows, size_t units, size_t stripUnits, size_t sumsPerUnit,
             uint32_t* sums, AddStrip addStrip, AddUnit addUnit)
{
    const size_t unitBytes = kStripBytes / stripUnits;
    std::fill(sums, sums + units * sumsPerUnit, 0u);
    if (units < stripUnits) {
        const uint8_t* row = first;
        for (int r = 0; r < rows; ++r, row += stride)
            for (size_t u = 0; u < units; ++u)
                addUnit(row + u * unitBytes, sums + u * sumsPerUnit);
        return;
    }
    size_t start = 0;
    for (; start + stripUnits <= units; start += stripUnits)
        addStrip(first + start * unitBytes, stride, rows, sums + start * sumsPerUnit);
    if (start < units) {
        uint32_t tail[kStripBytes * 3 / 2] = {};
        const size_t tailStart = units - stripUnits;
        addStrip(first + tailStart * unitBytes, stride, rows, tail);
        for (size_t i = start * sumsPerUnit; i < units * sumsPerUnit; ++i)
            sums[i] += tail[i - tailStart * sumsPerUnit];
    }
}

struct Grid {
    int32_t cellWidth;
    int32_t cellHeight;
    size_t stride;       // biSizeImage / biHeight, as ReadPixel takes it
    size_t bytesPerPixel;
};

// The column sums of one band of cells, laid out as `group` sums per pixel whose first
// three are blue, green and red (one grey sum per pixel for 8 bits). Fields of 5-5-5
// words are summed unshifted.
void SumBandColumns(const Grid& grid, uint16_t bitCount, const uint8_t* first, uint32_t* sums)
{
    const size_t pixels = static_cast<size_t>(kGridSize) * static_cast<size_t>(grid.cellWidth);
    if (bitCount == 16) {
        SumBand(first, grid.stride, grid.cellHeight, pixels, kStripWords, 3, sums, AddWordStrip,
                [](const uint8_t* p, uint32_t* s) {
                    const auto word = static_cast<uint16_t>(p[0] | p[1] << 8);
                    s[0] += word & 0x1F;
                    s[1] += (word >> 5) & 0x1F;
                    s[2] += (word >> 10) & 0x1F;
                });
    } else {
        SumBand(first, grid.stride, grid.cellHeight, pixels * grid.bytesPerPixel, kStripBytes, 1, sums, AddByteStrip,
                [](const uint8_t* p, uint32_t* s) { s[0] += p[0]; });
    }
}

// Adds the column sums of the pixels [firstPixel, firstPixel + count) into channel sums.
template <size_t Group, size_t Channels>
void FoldColumns(const uint32_t* sums, size_t firstPixel, size_t count, uint32_t (&channel)[3])
{
    const uint32_t* s = sums + firstPixel * Group;
    for (size_t x = 0; x < count; ++x, s += Group)
        for (size_t c = 0; c < Channels; ++c)
            channel[c] += s[c];
}

} // namespace

bool ComputeCellAverages(const FrameBuffer& frame, std::vector<uint32_t>& scratch, CellAverages& averages)
{
    const BitmapInfoHeader& h = frame.header();
    if (!frame.HasPixels() || h.biWidth < kGridSize || h.biHeight < kGridSize)
        return false;

    const uint16_t bitCount = h.biBitCount;
    const bool knownDepth = bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32;
    Grid grid{h.biWidth / kGridSize, h.biHeight / kGridSize, h.biSizeImage / static_cast<uint32_t>(h.biHeight),
              static_cast<size_t>(bitCount / 8)};
    if (!knownDepth) {
        // ReadPixel reads every pixel of another depth as black.
        averages.fill(0);
        return true;
    }

    const size_t rowBytes = static_cast<size_t>(kGridSize) * static_cast<size_t>(grid.cellWidth) * grid.bytesPerPixel;
    const size_t lastRow = static_cast<size_t>(kGridSize) * static_cast<size_t>(grid.cellHeight) - 1;
    const size_t available = std::min(frame.pixels.capacity(), static_cast<size_t>(std::max(frame.size, 0)));
    if (lastRow * grid.stride + rowBytes > available)
        return false;

    const size_t group = bitCount == 8 ? 1 : bitCount == 32 ? 4 : 3;
    scratch.resize(static_cast<size_t>(kGridSize) * static_cast<size_t>(grid.cellWidth) * group);
    const uint32_t pixelCount = static_cast<uint32_t>(grid.cellWidth) * static_cast<uint32_t>(grid.cellHeight);
    const unsigned fieldShift = bitCount == 16 ? 3 : 0;

    for (int band = 0; band < kGridSize; ++band) {
        const uint8_t* first = frame.pixels.data() + static_cast<size_t>(band) * static_cast<size_t>(grid.cellHeight) * grid.stride;
        SumBandColumns(grid, bitCount, first, scratch.data());
        const int row = kGridSize - 1 - band;
        for (int column = 0; column < kGridSize; ++column) {
            uint32_t channel[3] = {};
            const size_t firstPixel = static_cast<size_t>(column) * static_cast<size_t>(grid.cellWidth);
            const auto count = static_cast<size_t>(grid.cellWidth);
            if (group == 1) {
                FoldColumns<1, 1>(scratch.data(), firstPixel, count, channel);
                channel[1] = channel[2] = channel[0];
            } else if (group == 4) {
                FoldColumns<4, 3>(scratch.data(), firstPixel, count, channel);
            } else {
                FoldColumns<3, 3>(scratch.data(), firstPixel, count, channel);
            }
            const uint32_t blue = (channel[0] << fieldShift) / pixelCount;
            const uint32_t green = (channel[1] << fieldShift) / pixelCount;
            const uint32_t red = (channel[2] << fieldShift) / pixelCount;
            averages[static_cast<size_t>(kGridSize * column + row)] = red | green << 8 | blue << 16;
        }
    }
    return true;
}
