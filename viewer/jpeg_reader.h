#pragma once
// Decodes one archive JPEG file into pixels. Any thread may call it; it shows nothing:
// a result that needs a message (out of memory) says so and the window shows it.

#include <cstdint>
#include <memory>
#include <string>

// How the decoded rows are laid out; rows are always top row first.
enum class PixelLayout {
    PackedRgb, // red, green, blue per pixel, rows of width × 3 bytes
    PaddedBgr, // blue, green, red per pixel, rows padded to a multiple of four bytes
};

enum class JpegLoadStatus { Loaded, Unreadable, OutOfMemory };

struct DecodedImage {
    JpegLoadStatus status = JpegLoadStatus::Unreadable;
    std::unique_ptr<uint8_t[]> pixels; // none unless Loaded
    int64_t sizeBytes = 0;             // length of pixels
    int32_t strideBytes = 0;           // bytes from one row to the next
    // The image size as far as decoding got: 0 × 0 when the file could not be opened,
    // was no readable JPEG or was refused; the full size when decoding failed after the
    // header or the image has neither one nor three colour components.
    int32_t width = 0;
    int32_t height = 0;
};

// Decoded images whose pixel block would exceed this are refused as unreadable, so a
// tiny file that declares a huge image cannot exhaust the memory.
inline constexpr int64_t kMaxDecodedBytes = int64_t{256} << 20;

// Reads a JPEG file through libjpeg. Grey-scale images come out as three equal bytes
// per pixel. Library warnings (corrupt or truncated data) do not stop decoding.
DecodedImage LoadJpegFile(const std::string& path, PixelLayout layout = PixelLayout::PackedRgb);

// Copies packed 24-bit rows into rows padded to a multiple of four bytes.
std::unique_ptr<uint8_t[]> PadRowsToFourBytes(const uint8_t* packed, int32_t width, int32_t height);
