#include "ostrevo/pipeline/camera_jpeg.h"

#include "common/jpeg_common.h"
#include "ostrevo/base/jpeg_markers.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {

using QuantTable = std::array<uint16_t, DCTSIZE2>;

constexpr uint8_t kBaselineFrame = 0xC0;
constexpr uint8_t kHuffmanTables = 0xC4;
constexpr uint8_t kQuantTables = 0xDB;
constexpr uint8_t kRestartInterval = 0xDD;
constexpr uint8_t kComment = 0xFE;
// Adobe's segment can declare the components RGB, which the JFIF header would contradict.
constexpr uint8_t kAdobeSegment = 0xEE;

// The JFIF header the encoder writes: version 1.01, no density unit, 1:1, no thumbnail.
constexpr uint8_t kJfifHeader[] = {0xFF, kJpegStartOfImage, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00,
                                   0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};

// Position k of a table as stored in the file holds coefficient kZigzag[k] of the
// row-major 8 x 8 block.
constexpr uint8_t kZigzag[DCTSIZE2] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                       12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                       35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                       58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

struct Component {
    uint8_t id = 0;
    uint8_t horizontal = 0;
    uint8_t vertical = 0;
    uint8_t table = 0;
};

struct Segment {
    size_t begin = 0;
    size_t end = 0;
};

// What of a camera's JPEG decides whether it is kept and how it is stored.
struct CameraJpegLayout {
    int width = 0;
    int height = 0;
    std::array<Component, 3> components{};
    std::array<std::optional<QuantTable>, NUM_QUANT_TBLS> tables{};
    bool huffmanTables = false;
    std::vector<Segment> kept; // tables, frame header and restart interval, in order
    size_t scan = 0;           // where the scan's header starts; it runs to the end
};

bool ReadQuantTables(const uint8_t* body, size_t length, CameraJpegLayout& layout)
{
    size_t at = 0;
    while (at < length) {
        const uint8_t precisionAndId = body[at++];
        // 16-bit tables are not baseline.
        if (precisionAndId >> 4 != 0 || (precisionAndId & 0x0F) >= NUM_QUANT_TBLS || length - at < DCTSIZE2)
            return false;
        QuantTable table{};
        for (size_t k = 0; k < DCTSIZE2; ++k)
            table[kZigzag[k]] = body[at + k];
        layout.tables[precisionAndId & 0x0F] = table;
        at += DCTSIZE2;
    }
    return true;
}

bool ReadFrameHeader(const JpegSegment& segment, CameraJpegLayout& layout)
{
    const std::optional<JpegFrameHeader> header = ReadJpegFrameHeader(segment);
    const size_t count = layout.components.size();
    if (!header || segment.bodyLength != 6 + 3 * count || header->precision != 8
        || header->components != static_cast<int>(count))
        return false;
    layout.height = header->height;
    layout.width = header->width;
    for (size_t c = 0; c < count; ++c) {
        const uint8_t* at = segment.body + 6 + 3 * c;
        layout.components[c] = {at[0], static_cast<uint8_t>(at[1] >> 4), static_cast<uint8_t>(at[1] & 0x0F), at[2]};
    }
    return true;
}

// The layout of a baseline JPEG with one scan of all its components; nothing for any
// other file, or one cut short or malformed.
std::optional<CameraJpegLayout> ReadLayout(const std::vector<uint8_t>& jpeg)
{
    const size_t size = jpeg.size();
    if (size < 4 || jpeg[size - 2] != 0xFF || jpeg[size - 1] != kJpegEndOfImage)
        return std::nullopt;
    CameraJpegLayout layout;
    bool frameHeader = false;
    JpegSegments segments(jpeg.data(), size);
    while (const std::optional<JpegSegment> segment = segments.Next()) {
        const uint8_t marker = segment->marker;
        const uint8_t* body = segment->body;
        const size_t bodyLength = segment->bodyLength;
        const Segment kept{segment->begin, segment->end};
        if (marker == kJpegStartOfScan) {
            if (!frameHeader || bodyLength < 1 || body[0] != layout.components.size())
                return std::nullopt;
            layout.scan = segment->begin;
            return layout;
        }
        if (marker == kBaselineFrame) {
            if (frameHeader || !ReadFrameHeader(*segment, layout))
                return std::nullopt;
            frameHeader = true;
            layout.kept.push_back(kept);
        } else if (marker == kQuantTables) {
            if (!ReadQuantTables(body, bodyLength, layout))
                return std::nullopt;
            layout.kept.push_back(kept);
        } else if (marker == kHuffmanTables) {
            layout.huffmanTables = true;
            layout.kept.push_back(kept);
        } else if (marker == kRestartInterval) {
            layout.kept.push_back(kept);
        } else if (!((marker >= 0xE0 && marker <= 0xEF && marker != kAdobeSegment) || marker == kComment)) {
            // Another kind of frame, a marker out of place, or one that is not understood.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

struct QualityTables {
    QuantTable luma{};
    QuantTable chroma{};
};

// The tables the encoder uses at this quality, read from the library so that they are
// exactly its own. No object with a destructor lives here: errors leave by longjmp.
bool ComputeQualityTables(int quality, QualityTables& out)
{
    JpegErrorManager error{};
    jpeg_compress_struct cinfo{};
    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = JpegErrorExit;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    cinfo.in_color_space = JCS_RGB;
    cinfo.input_components = 3;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    std::copy_n(cinfo.quant_tbl_ptrs[0]->quantval, DCTSIZE2, out.luma.begin());
    std::copy_n(cinfo.quant_tbl_ptrs[1]->quantval, DCTSIZE2, out.chroma.begin());
    jpeg_destroy_compress(&cinfo);
    return true;
}

// Each thread computes a quality's tables once.
const QualityTables* TablesFor(int quality)
{
    thread_local std::array<std::optional<QualityTables>, 101> cache;
    std::optional<QualityTables>& entry = cache[static_cast<size_t>(quality)];
    if (!entry) {
        QualityTables tables;
        if (!ComputeQualityTables(quality, tables))
            return nullptr;
        entry = tables;
    }
    return &*entry;
}

bool NowhereFiner(const QuantTable& camera, const QuantTable& slot)
{
    for (size_t k = 0; k < DCTSIZE2; ++k)
        if (camera[k] < slot[k])
            return false;
    return true;
}

bool Qualifies(const CameraJpegLayout& layout, int width, int height, int quality)
{
    if (layout.width != width || layout.height != height || !layout.huffmanTables)
        return false;
    const std::array<Component, 3>& c = layout.components;
    if (c[0].horizontal != 2 || c[0].vertical != 2)
        return false;
    for (size_t i = 1; i < c.size(); ++i)
        if (c[i].horizontal != 1 || c[i].vertical != 1)
            return false;
    // Components named R, G and B are read as RGB by the library, not as YCbCr.
    if (c[0].id == 'R' && c[1].id == 'G' && c[2].id == 'B')
        return false;
    const QualityTables* slot = TablesFor(quality);
    if (!slot)
        return false;
    for (size_t i = 0; i < c.size(); ++i) {
        if (c[i].table >= NUM_QUANT_TBLS || !layout.tables[c[i].table])
            return false;
        if (!NowhereFiner(*layout.tables[c[i].table], i == 0 ? slot->luma : slot->chroma))
            return false;
    }
    return true;
}

bool WriteBytes(std::FILE* file, const uint8_t* bytes, size_t count)
{
    return std::fwrite(bytes, 1, count, file) == count;
}

} // namespace

bool KeepsCameraJpeg(const std::vector<uint8_t>& jpeg, int width, int height, int quality)
{
    const std::optional<CameraJpegLayout> layout = ReadLayout(jpeg);
    return layout && Qualifies(*layout, width, height, std::clamp(quality, 1, 100));
}

CameraJpegWrite WriteCameraJpeg(std::FILE* file, const std::vector<uint8_t>& jpeg, int width, int height, int quality)
{
    const std::optional<CameraJpegLayout> layout = ReadLayout(jpeg);
    if (!layout || !Qualifies(*layout, width, height, std::clamp(quality, 1, 100)))
        return CameraJpegWrite::kNotKept;
    bool written = WriteBytes(file, kJfifHeader, sizeof kJfifHeader);
    for (const Segment& segment : layout->kept)
        written = written && WriteBytes(file, jpeg.data() + segment.begin, segment.end - segment.begin);
    written = written && WriteBytes(file, jpeg.data() + layout->scan, jpeg.size() - layout->scan);
    return written ? CameraJpegWrite::kWritten : CameraJpegWrite::kWriteFailed;
}
