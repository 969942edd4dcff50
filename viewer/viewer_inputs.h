#pragma once
// What the viewer reads from the person's texts: the camera ("1A" … "99H") and the
// frame delay in seconds. Pure functions, C locale; any thread.

#include <string>

struct CameraChoice {
    enum class Kind { TooShort, Invalid, Valid };
    Kind kind = Kind::TooShort;
    int cameraNumber = 0;
    char slotLetter = ' ';
};

inline constexpr int kHighestCamera = 99;

// The last character is the slot letter ('A'..'H', upper case only); the rest is read as
// the C library reads an integer (leading blanks skipped, digits up to the first other
// character, 0 when none) and must be 1..99. Texts shorter than two characters are
// TooShort.
CameraChoice ParseCameraText(const std::string& text);

// Seconds read as the C library reads a decimal number, times 1000, truncated towards
// zero; texts that read as no number give 0, values beyond the int range are clamped.
int FrameDelayMs(const std::string& text);

// The delay written back into the field: "%.3f" of the seconds.
std::string FrameDelayText(int delayMs);
