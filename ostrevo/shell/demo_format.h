#pragma once
// The format the demo configuration of `make run` starts its camera in. A stored format
// the camera does not offer fails its start ("Failed to Set Video Format"), and many
// webcams offer 640x480 only as YUYV (16 bit), so the format is taken from the camera's
// own list.

#include <string>
#include <vector>

// 640x480 when the list has it, else the listed format nearest to it in pixel count; of
// equal sizes the 24-bit entry first, then the first listed. The texts are format texts
// ("640x480 16 bit"); empty when none of them is one.
std::string DemoFormat(const std::vector<std::string>& formats);
