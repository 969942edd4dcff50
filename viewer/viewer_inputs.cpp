/*
 * Turns typed text into a camera choice or a delay in milliseconds and formats a delay as text;
 * unusable input comes back as a kind, 0 or a clamped value, not as an error.
 */
#include "viewer/viewer_inputs.h"

#include "common/text_format.h"

#include <climits>
#include <cmath>
#include <cstdlib>

CameraChoice ParseCameraText(const std::string& text)
{
    CameraChoice choice;
    if (text.size() < 2)
        return choice;
    // "12C" splits into "12" and 'C' and is Valid; "1a" and "100A" are Invalid.
    const char letter = text.back();
    const std::string rest = text.substr(0, text.size() - 1);
    // strtol instead of atoi: the same digits, but an overlong number cannot overflow.
    const long number = std::strtol(rest.c_str(), nullptr, 10);
    if (number < 1 || number > kHighestCamera || letter < 'A' || letter > 'H') {
        choice.kind = CameraChoice::Kind::Invalid;
        return choice;
    }
    choice.kind = CameraChoice::Kind::Valid;
    choice.cameraNumber = static_cast<int>(number);
    choice.slotLetter = letter;
    return choice;
}

int FrameDelayMs(const std::string& text)
{
    const double milliseconds = std::strtod(text.c_str(), nullptr) * 1000.0;
    // strtod() also accepts "nan" and "inf". Converting those or an out-of-range value to int is
    // undefined, so the checks precede the cast.
    if (std::isnan(milliseconds))
        return 0;
    if (milliseconds <= static_cast<double>(INT_MIN))
        return INT_MIN;
    if (milliseconds >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(milliseconds);
}

std::string FrameDelayText(int delayMs)
{
    return StringPrintf("%.3f", delayMs * 0.001);
}
