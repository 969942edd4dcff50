#pragma once
// Storing a camera's own JPEG as a slot's picture. A frame decoded from a camera's JPEG
// and left as it was is the camera's picture: encoding it again costs more than the rest
// of the frame's way through the station, and can only lose detail. The camera's picture
// is stored instead when it has the form the encoder writes (baseline, three 8-bit
// components in YCbCr, colour sampled 2 x 2, its own Huffman tables, one scan) and is
// nowhere quantised more finely than the slot's quality asks: a finer picture is encoded
// again, so that the quality still bounds what the archive holds. The stored file is a
// JFIF file: the JFIF header, then the camera's tables and scan as they came; the
// camera's other application and comment segments are left out. Any thread.

#include <cstdint>
#include <cstdio>
#include <vector>

enum class CameraJpegWrite {
    kNotKept,     // the picture does not qualify; nothing was written
    kWritten,     // the file holds the camera's picture
    kWriteFailed, // the file could not take it and may hold part of it
};

// Whether WriteCameraJpeg would store the camera's picture `jpeg` as it came.
bool KeepsCameraJpeg(const std::vector<uint8_t>& jpeg, int width, int height, int quality);

// Writes the camera's picture `jpeg` to the file when it qualifies as a width x height
// picture of the slot's `quality` (clamped to 1..100 as the encoder clamps it).
CameraJpegWrite WriteCameraJpeg(std::FILE* file, const std::vector<uint8_t>& jpeg, int width, int height, int quality);
