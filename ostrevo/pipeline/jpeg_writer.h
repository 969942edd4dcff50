#pragma once
// Writes images as baseline JFIF files through libjpeg at a slot's quality: the library's
// defaults for three-component RGB input, the quality forced to baseline tables, one
// scan line per call. Any thread; every call is independent. Nothing here shows or logs
// a failure: the result says whether the file was written.

#include "ostrevo/pipeline/frame_buffer.h"

#include <cstdint>
#include <string>

// Writes width x height packed RGB pixels (row 0 the top of the picture, rows of
// width * 3 bytes without padding) to a file created or truncated at path. False without
// pixels or with an empty size (the file system is not touched), when the file cannot be
// created, or when the library fails, in which case the partial file stays on disk.
// A quality outside 1..100 is clamped by the library.
bool WriteJpegFile(const std::string& path, const uint8_t* rgbPixels, int width, int height, int quality);

// Writes a frame as the very bytes WriteJpegFile makes from the frame turned into packed
// top-down RGB, but reads the stored rows directly where the library can (24 and 32
// bits) instead of converting the whole frame first. False when the frame is not
// complete (IsCompleteFrame; nothing is written) or as WriteJpegFile.
bool WriteFrameJpeg(const std::string& path, const FrameBuffer& frame, int quality);

// Writes the frame to a new file beside path and renames it over path, so that a reader
// of path always finds either the previous complete image or the new one. The new file
// keeps the permission bits of the file it replaces. On any failure the temporary file is
// removed and path is left as it was.
bool ReplaceWithFrameJpeg(const std::string& path, const FrameBuffer& frame, int quality);
