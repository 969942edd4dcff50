#pragma once
// Results of the capture layer's operations: 0 for success, a negative number for a
// failure. Callers only tell zero from non-zero.

inline constexpr int kCaptureOk = 0;
// A requested format the device does not offer.
inline constexpr int kCaptureNoFormat = -1;
// Any other failure (the platform's generic failure code).
inline constexpr int kCaptureFailed = static_cast<int>(0x80004005u);
