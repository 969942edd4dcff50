// The format the demo configuration of `make run` starts its camera in, from the formats
// the camera lists.

#include "ostrevo/shell/demo_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(DemoFormat, TakesTheCamerasOwn640x480ElseItsNearestFormat)
{
    struct Case {
        const char* what;
        std::vector<std::string> formats;
        // One of the listed texts, unchanged, or an empty text when the list is empty.
        std::string chosen;
    };
    // An exact 640x480 wins over other sizes whatever its depth, and depth decides only between
    // equals. In the tie, 648x480 and 640x486 both have 311,040 pixels, 3,840 more than 640x480,
    // so the 24-bit one is taken although it is listed second. The height in "640x-480" counts
    // without its sign.
    const Case cases[] = {
        {"a webcam offering 640x480 as YUYV only", {"640x480 16 bit"}, "640x480 16 bit"},
        {"640x480 in several depths: 24 bit first",
         {"320x240 24 bit", "640x480 16 bit", "640x480 24 bit", "640x480 32 bit"},
         "640x480 24 bit"},
        {"640x480 in other depths: the first listed", {"640x480 32 bit", "640x480 12 bit"}, "640x480 32 bit"},
        {"no 640x480: the nearest size", {"1920x1080 24 bit", "800x600 16 bit", "320x240 24 bit"}, "800x600 16 bit"},
        {"equally near: 24 bit before the first listed", {"648x480 16 bit", "640x486 24 bit"}, "640x486 24 bit"},
        {"a top-down format counts by its size", {"640x-480 32 bit", "1280x720 24 bit"}, "640x-480 32 bit"},
        {"only one format", {"1280x720 24 bit"}, "1280x720 24 bit"},
        {"texts that are no format are passed over", {"MJPEG", "", "1280x720 24 bit"}, "1280x720 24 bit"},
        {"nothing listed", {}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DemoFormat(c.formats), c.chosen) << c.what;
}

} // namespace
