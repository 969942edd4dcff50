#pragma once
// A bounds-checked walk over the segments at the head of a JPEG, from its start-of-image
// marker to the header of its first scan. A camera's pictures are untrusted: the walk
// never reads past the bytes it is given, and a segment whose length runs past their end,
// or bytes where a marker should stand, end it as malformed. Pure; any thread.

#include <cstddef>
#include <cstdint>
#include <optional>

inline constexpr uint8_t kJpegStartOfImage = 0xD8;
inline constexpr uint8_t kJpegEndOfImage = 0xD9;
inline constexpr uint8_t kJpegStartOfScan = 0xDA;

struct JpegSegment {
    uint8_t marker = 0;
    size_t begin = 0;           // where its marker starts
    size_t end = 0;             // one past its last byte
    const uint8_t* body = nullptr; // after the length field
    size_t bodyLength = 0;
};

class JpegSegments {
public:
    JpegSegments(const uint8_t* data, size_t size);

    // The next segment; the scan's header is the last one given. Nothing once the walk
    // is over: after the scan's header, or at bytes that are no segment (Malformed).
    std::optional<JpegSegment> Next();
    // The walk stopped before reaching a scan's header.
    bool Malformed() const { return malformed_; }

private:
    std::optional<JpegSegment> Stop();

    const uint8_t* data_;
    size_t size_;
    size_t at_ = 2;
    bool done_ = false;
    bool malformed_ = false;
};

// A frame header (SOF0..SOF15; DHT, JPG and DAC share the range).
bool IsJpegFrameHeader(uint8_t marker);

// What a frame header says of the picture; nothing for a body too short to hold it.
struct JpegFrameHeader {
    uint8_t marker = 0;
    int precision = 0;
    int width = 0;
    int height = 0;
    int components = 0;
};
std::optional<JpegFrameHeader> ReadJpegFrameHeader(const JpegSegment& segment);

// The picture ends with an end-of-image marker (a few trailing bytes after it allowed,
// as some cameras pad their pictures): it was not cut short on the way.
bool JpegEndsWhole(const uint8_t* data, size_t size);
