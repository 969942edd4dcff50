/*
 * Checks the row stride and the header fields that describe an uncompressed bitmap.
 */
#include "common/bitmap_info.h"

#include <gtest/gtest.h>

TEST(BitmapInfo, StridePadsRowsToFourBytes)
{
    struct Case {
        int32_t width;
        int32_t bits;
        int32_t stride;
    };
    // Width 321 at 24 bits takes 963 bytes and pads to 964, while 320 takes 960 and needs no
    // padding.
    for (const Case& c : {Case{320, 24, 960}, Case{321, 24, 964}, Case{322, 24, 968}, Case{241, 24, 724},
                          Case{5, 8, 8}, Case{3, 16, 8}, Case{7, 32, 28}, Case{1, 24, 4}}) {
        EXPECT_EQ(DibStride(c.width, c.bits), c.stride) << c.width << "x" << c.bits;
    }
}

TEST(BitmapInfo, HeaderCarriesSizeImage)
{
    const BitmapInfoHeader h = MakeBitmapHeader(321, 241, 24);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biCompression, 0u);
    // The image size counts padded rows.
    EXPECT_EQ(h.biSizeImage, 964u * 241u);
}
