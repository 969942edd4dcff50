/*
 * Picks a video standard by asking the card first and going by the line count second, then sets it
 * on the device.
 */
#include "ostrevo/capture/v4l2/v4l2_standard.h"

std::optional<v4l2_std_id> ChooseVideoStandard(V4l2Device& device, int lines)
{
    // Without a signal a card detects nothing (an empty set, or an error).
    v4l2_std_id detected = 0;
    // The detected value is a bit set that can hold several standards at once; it is passed on
    // whole.
    if (device.QueryStandard(detected) == 0 && detected != 0)
        return detected;
    switch (lines) {
    case 576:
        return V4L2_STD_PAL;
    case 480:
        return V4L2_STD_NTSC;
    default:
        return std::nullopt;
    }
}

void SetVideoStandard(V4l2Device& device, int lines)
{
    if (const std::optional<v4l2_std_id> standard = ChooseVideoStandard(device, lines))
        device.SetStandard(*standard);
}

void SetSourceVideoStandard(GstElement* source, int lines)
{
    if (const std::unique_ptr<V4l2Device> device = OpenSourceV4l2Device(source))
        SetVideoStandard(*device, lines);
}
