#pragma once
// The frame decoder's fuzz input, read by its target and written by the seed generator:
// a header that chooses the sample's media type, then the bytes of the sample's buffer.
//   byte 0     the media type: JPEG with its size in the media type (as a camera's
//              negotiated stream has), JPEG without one (as HTTP MJPEG streams have), or
//              raw video in one of kRawFormats
//   byte 1     the requested depth for raw video, one of kRawDepths (JPEG is listed as
//              24 bit only, so it is always asked for at 24)
//   byte 2     the raw video's interlace mode, one of kInterlaceModes
//   bytes 3-6  width and height, each two bytes, big-endian
// Each byte is taken modulo the length of its list, so that every input means something.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace frame_decoder_input {

inline constexpr std::array<const char*, 8> kRawFormats{"BGR",  "BGRx", "GRAY8", "RGB15",
                                                        "YUY2", "UYVY", "I420",  "NV12"};
inline constexpr std::array<int, 6> kRawDepths{24, 8, 16, 32, 12, 9};
inline constexpr std::array<const char*, 4> kInterlaceModes{"progressive", "interleaved", "mixed", "alternate"};
inline constexpr int kJpegDepth = 24;

enum class Kind : uint8_t { kJpegWithSize, kJpegWithoutSize, kRaw };

inline constexpr size_t kHeaderSize = 7;
inline constexpr size_t kKindCount = 2 + kRawFormats.size();

struct Input {
    Kind kind = Kind::kJpegWithSize;
    const char* rawFormat = nullptr; // for Kind::kRaw
    int depth = kJpegDepth;
    const char* interlaceMode = kInterlaceModes[0];
    int width = 0;
    int height = 0;
    std::span<const uint8_t> buffer;
};

// The input's meaning; false when it is shorter than the header.
inline bool Read(std::span<const uint8_t> bytes, Input& input)
{
    if (bytes.size() < kHeaderSize)
        return false;
    const size_t kind = bytes[0] % kKindCount;
    input.kind = kind < 2 ? static_cast<Kind>(kind) : Kind::kRaw;
    input.rawFormat = kind < 2 ? nullptr : kRawFormats[kind - 2];
    input.depth = kind < 2 ? kJpegDepth : kRawDepths[bytes[1] % kRawDepths.size()];
    input.interlaceMode = kInterlaceModes[bytes[2] % kInterlaceModes.size()];
    input.width = bytes[3] << 8 | bytes[4];
    input.height = bytes[5] << 8 | bytes[6];
    input.buffer = bytes.subspan(kHeaderSize);
    return true;
}

// The header's first byte for JPEG of either kind, or for raw video in kRawFormats[index].
inline uint8_t KindByte(Kind kind, size_t rawFormatIndex = 0)
{
    return static_cast<uint8_t>(kind == Kind::kRaw ? 2 + rawFormatIndex : static_cast<size_t>(kind));
}

// An input of this header and buffer; the indices are into the lists above.
inline std::vector<uint8_t> Write(uint8_t kindByte, uint8_t depthIndex, uint8_t interlaceIndex, uint16_t width,
                                  uint16_t height, std::span<const uint8_t> buffer)
{
    std::vector<uint8_t> bytes{kindByte,
                               depthIndex,
                               interlaceIndex,
                               static_cast<uint8_t>(width >> 8),
                               static_cast<uint8_t>(width),
                               static_cast<uint8_t>(height >> 8),
                               static_cast<uint8_t>(height)};
    bytes.insert(bytes.end(), buffer.begin(), buffer.end());
    return bytes;
}

} // namespace frame_decoder_input
