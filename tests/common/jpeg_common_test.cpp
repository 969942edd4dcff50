/*
 * Checks the in-place exchange of red and blue, and that a fatal libjpeg error returns control to
 * the caller instead of ending the process.
 */
#include "common/jpeg_common.h"

#include <gtest/gtest.h>

#include <vector>

TEST(JpegCommon, SwapRedBlueExchangesFirstAndThirdByteOfEveryPixel)
{
    std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_TRUE(SwapRedBlue(pixels.data(), 2, 2));
    EXPECT_EQ(pixels, (std::vector<uint8_t>{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}));
    EXPECT_FALSE(SwapRedBlue(nullptr, 2, 2));
}

TEST(JpegCommon, ErrorExitJumpsBackToTheCaller)
{
    jpeg_decompress_struct cinfo{};
    JpegErrorManager errors{};
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = JpegErrorExit;
    volatile bool jumped = false;
    // setjmp returns 0 when first called and nonzero when JpegErrorExit jumps back, so only the
    // jump reaches the else branch.
    if (setjmp(errors.jump) == 0) {
        jpeg_create_decompress(&cinfo);
        // Starting before the header was read is a fatal library error.
        jpeg_start_decompress(&cinfo);
    } else {
        jumped = true;
    }
    jpeg_destroy_decompress(&cinfo);
    EXPECT_TRUE(jumped);
}
