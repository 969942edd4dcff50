#pragma once
// The pictures on which the motion grid from a scaled decode is held to the full decode's:
// fine detail, flat colour and noise, each with the most a cell's channel may differ.

#include "ostrevo/capture/samples/frame_decoder.h"
#include "ostrevo/pipeline/cell_averages.h"
#include "support/file_bytes.h"
#include "support/jpeg_test_files.h"
#include "support/temp_dir.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

struct CameraSize {
    int width;
    int height;
    bool cutBlocks; // whether cell edges cut blocks
};

// Thin coloured rays from the middle: detail finer than a block near the centre and
// sharp edges through every cell.
inline std::array<uint8_t, 3> Pinwheel(int x, int y, int width, int height)
{
    const double angle = std::atan2(y - height / 2.0, x - width / 2.0);
    const int ray = static_cast<int>(std::floor((angle + std::numbers::pi) / (2 * std::numbers::pi) * 48));
    return ray % 2 ? std::array<uint8_t, 3>{235, 40, 25} : std::array<uint8_t, 3>{20, 70, 230};
}

struct CellTestPicture {
    const char* name;
    TestPixelFn (*make)(int width, int height);
    // The most a channel of a cell may differ from the full decode's, in cells of whole
    // blocks and where edges cut blocks. The library rounds a block's colour (Cb, Cr)
    // apart from its full transform, up to one step, which is two in red or blue; sharp
    // saturated edges ring past 0 and 255 in the full pixels, which clamps them; and a cut
    // block stands for its part in the cell.
    int tolerance;
    int cutTolerance;
};

inline const CellTestPicture kCellTestPictures[] = {
    {"pinwheel", [](int width, int height) -> TestPixelFn {
         return [width, height](int x, int y) { return Pinwheel(x, y, width, height); };
     }, 3, 6},
    {"flat", [](int, int) -> TestPixelFn { return [](int, int) { return std::array<uint8_t, 3>{90, 160, 200}; }; }, 2, 2},
    {"noise", [](int, int) -> TestPixelFn {
         auto random = std::make_shared<std::mt19937>(31);
         return [random](int, int) {
             const uint32_t bits = (*random)();
             return std::array<uint8_t, 3>{static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                                           static_cast<uint8_t>(bits >> 16)};
         };
     }, 2, 2},
};

// The difference of one channel (0, 8 or 16 bits up) between two cells' averages.
inline int ChannelDifference(uint32_t a, uint32_t b, unsigned shift)
{
    return std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
}

// The largest difference of one channel between two grids' cells.
inline int WorstChannelDifference(const CellAverages& a, const CellAverages& b)
{
    int worst = 0;
    for (size_t cell = 0; cell < a.size(); ++cell)
        for (unsigned shift : {0u, 8u, 16u})
            worst = std::max(worst, ChannelDifference(a[cell], b[cell], shift));
    return worst;
}

// Encodes pictures as a camera does and decodes them with the station's own decoder.
class CellGridTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }

    // The picture as a camera encodes it: quality 85, colour sampled 2 x 2.
    std::vector<uint8_t> CameraJpeg(int width, int height, const TestPixelFn& pixel)
    {
        const std::string path = dir_.File("camera.jpg");
        if (!WriteTestJpeg(path, width, height, pixel, TestJpegForm{.quality = 85}))
            return {};
        return ReadFileBytes(path);
    }

    TempDir dir_;
    FrameDecoder decoder_{24};
};
