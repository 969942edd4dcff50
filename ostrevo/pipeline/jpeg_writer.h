#pragma once
// Writes images as baseline JFIF files through libjpeg at a slot's quality: the library's
// defaults for three-component RGB input, the quality forced to baseline tables, one
// scan line per call. A frame that still holds its camera's own JPEG is stored as that
// picture instead when it qualifies (camera_jpeg.h). Any thread; every call is
// independent. Nothing here shows or logs a failure: the result says whether the file
// was written.

#include "ostrevo/base/frame_buffer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Writes width x height packed RGB pixels (row 0 the top of the picture, rows of
// width * 3 bytes without padding) to a file created or truncated at path. False without
// pixels or with an empty size (the file system is not touched), when the file cannot be
// created, or when the library fails, in which case the partial file stays on disk.
// A quality outside 1..100 is clamped by the library.
bool WriteJpegFile(const std::string& path, const uint8_t* rgbPixels, int width, int height, int quality);

// Writes a frame as the very bytes WriteJpegFile makes from the frame turned into packed
// top-down RGB, but reads the stored rows directly where the library can (24 and 32
// bits) instead of converting the whole frame first; or as its camera's JPEG. False when the frame is not
// complete (IsCompleteFrame; nothing is written) or as WriteJpegFile. A frame only
// measured (FrameBuffer::IsMeasuredOnly) is stored as its camera's JPEG or not at all;
// so it is in the functions below.
bool WriteFrameJpeg(const std::string& path, const FrameBuffer& frame, int quality);

// The bytes WriteFrameJpeg would write for the frame, in memory; nothing when the frame
// is not complete or the library fails.
std::optional<std::vector<uint8_t>> EncodeFrameJpeg(const FrameBuffer& frame, int quality);

// A file that landed under its name, complete.
struct SavedFile {
    std::string path;
    int64_t sizeBytes = 0;
};

// Writes the frame as a new file under the first name nameFor(counter), counter 0, 1,
// 2, ..., that no entry of any kind has (file, folder, symbolic link, even a dangling
// one); an existing entry is never written through or replaced. The file is written to a
// hidden temporary file beside nameFor(0) and appears under its name only complete, so
// that neither a reader nor a crash ever meets a partial image there. Empty on any
// failure (frame not complete, folder missing, disk full, ...), with nothing left behind.
// With `encoded`, a file that landed also leaves its bytes there (see EncodeFrameJpeg).
std::optional<SavedFile> WriteNewFrameJpeg(const std::function<std::string(int counter)>& nameFor,
                                           const FrameBuffer& frame, int quality,
                                           std::vector<uint8_t>* encoded = nullptr);

// Writes the frame to a new file beside path and renames it over path, so that a reader
// of path always finds either the previous complete image or the new one. A path that is
// a symbolic link is followed: the link's target is replaced and the link kept. The new
// file keeps the permission bits of the file it replaces. When the folder takes no new
// file but the file itself is writable, the file is rewritten in place instead (readers
// may then see it half written). On any other failure the temporary file is removed and
// path is left as it was.
// With `encoded`, a file that landed also leaves its bytes there.
bool ReplaceWithFrameJpeg(const std::string& path, const FrameBuffer& frame, int quality,
                          std::vector<uint8_t>* encoded = nullptr);
