#include "ostrevo/pipeline/jpeg_writer.h"

#include "common/unique_handles.h"
#include "ostrevo/pipeline/camera_jpeg.h"
#include "ostrevo/pipeline/frame_validity.h"
#include "ostrevo/pipeline/hidden_temp_file.h"
#include "ostrevo/pipeline/jpeg_file_destination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Where the encoder takes its rows from. Plain data only: it lives across the library
// calls that may leave by longjmp.
struct RowSource {
    J_COLOR_SPACE colorSpace = JCS_RGB;
    int components = 3;
    const uint8_t* topRow = nullptr; // the row at the top of the picture
    ptrdiff_t rowStepBytes = 0;      // from one picture row to the one below it
    size_t rowBytes = 0;             // bytes the encoder or the converter reads per row
    // For depths the library cannot read: turns one stored row into packed RGB.
    void (*convertRow)(const uint8_t* storedRow, int width, uint8_t* rgbOut) = nullptr;
    uint8_t* scratchRow = nullptr;
};

// Frames are read bottom row first, against the direction the processor's prefetcher
// follows across rows; asking for a row a little ahead keeps the encoder from waiting on
// memory once frames outgrow the caches (about a tenth of the encode at 1920 x 1080).
constexpr JDIMENSION kPrefetchRows = 2;

// Up to this quality the quicker, less exact transform makes no difference one can see;
// above it the exact one is kept.
constexpr int kFastDctQualityLimit = 85;

void PrefetchRow(const uint8_t* row, size_t rowBytes)
{
    for (size_t offset = 0; offset < rowBytes; offset += 64)
        __builtin_prefetch(row + offset);
}

// The compression sequence of Compress. The library's error routine leaves this function
// by longjmp, so no object with a destructor may live in it; the compressor's owner lives
// in the caller.
bool CompressWith(JpegCompressor& compressor, JpegFileDestination& destination, std::FILE* file,
                  const RowSource& source, int width, int height, int quality)
{
    jpeg_compress_struct& cinfo = compressor.cinfo;
    if (setjmp(compressor.error.jump)) {
        jpeg_abort_compress(&cinfo);
        return false;
    }
    if (!cinfo.mem)
        jpeg_create_compress(&cinfo);
    UseFileDestination(cinfo, destination, file);

    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = source.components;
    cinfo.in_color_space = source.colorSpace;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (quality <= kFastDctQualityLimit)
        cinfo.dct_method = JDCT_IFAST;
    jpeg_start_compress(&cinfo, TRUE);

    while (cinfo.next_scanline < cinfo.image_height) {
        const uint8_t* row = source.topRow + source.rowStepBytes * static_cast<ptrdiff_t>(cinfo.next_scanline);
        if (cinfo.next_scanline + kPrefetchRows < cinfo.image_height)
            PrefetchRow(row + source.rowStepBytes * kPrefetchRows, source.rowBytes);
        if (source.convertRow != nullptr) {
            source.convertRow(row, width, source.scratchRow);
            row = source.scratchRow;
        }
        JSAMPROW rows[1] = {const_cast<JSAMPROW>(row)};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

// The one compression every file goes through. Each thread keeps its compressor: making
// one and its tables for every picture costs a tenth of encoding a small one.
bool Compress(std::FILE* file, const RowSource& source, int width, int height, int quality)
{
    thread_local JpegCompressor compressor;
    JpegFileDestination destination;
    return CompressWith(compressor, destination, file, source, width, height, quality);
}

// 5-5-5 words: each field shifted left by 3, as ReadPixel gives them.
void Convert16BitRow(const uint8_t* storedRow, int width, uint8_t* rgbOut)
{
    for (int x = 0; x < width; ++x) {
        const unsigned word = storedRow[2 * x] | static_cast<unsigned>(storedRow[2 * x + 1]) << 8;
        rgbOut[3 * x] = static_cast<uint8_t>(((word >> 10) & 0x1F) << 3);
        rgbOut[3 * x + 1] = static_cast<uint8_t>(((word >> 5) & 0x1F) << 3);
        rgbOut[3 * x + 2] = static_cast<uint8_t>((word & 0x1F) << 3);
    }
}

// 8-bit frames carry no colour table: index i is the grey (i, i, i).
void Convert8BitRow(const uint8_t* storedRow, int width, uint8_t* rgbOut)
{
    for (int x = 0; x < width; ++x)
        rgbOut[3 * x] = rgbOut[3 * x + 1] = rgbOut[3 * x + 2] = storedRow[x];
}

// Encodes a complete frame into an open file.
bool CompressFrame(std::FILE* file, const FrameBuffer& frame, int quality)
{
    const BitmapInfoHeader& h = frame.header();
    const int width = h.biWidth;
    const int height = h.biHeight;
    const ptrdiff_t stride = frame.stride();

    // Stored row 0 is the bottom of the picture: the encoder walks the rows backwards.
    RowSource source;
    source.topRow = frame.pixels.data() + stride * (height - 1);
    source.rowStepBytes = -stride;
    source.rowBytes = static_cast<size_t>(width) * (h.biBitCount / 8);
    std::vector<uint8_t> scratch;
    switch (h.biBitCount) {
    case 24:
        source.colorSpace = JCS_EXT_BGR;
        break;
    case 32:
        source.colorSpace = JCS_EXT_BGRX;
        source.components = 4;
        break;
    default:
        scratch.resize(static_cast<size_t>(width) * 3);
        source.scratchRow = scratch.data();
        source.convertRow = h.biBitCount == 16 ? Convert16BitRow : Convert8BitRow;
        break;
    }
    return Compress(file, source, width, height, quality);
}

// The frame's picture in an open file: the camera's own JPEG when the frame still holds
// one that may be kept at this quality, else the frame encoded.
bool StoreFramePicture(std::FILE* file, const FrameBuffer& frame, int quality)
{
    if (frame.cameraJpeg) {
        switch (WriteCameraJpeg(file, *frame.cameraJpeg, frame.header().biWidth, frame.header().biHeight, quality)) {
        case CameraJpegWrite::kWritten:
            return true;
        case CameraJpegWrite::kWriteFailed:
            return false;
        case CameraJpegWrite::kNotKept:
            break;
        }
    }
    // A frame only measured has no pixels to encode.
    return frame.HasPixels() && CompressFrame(file, frame, quality);
}

struct FreeDeleter {
    void operator()(char* bytes) const { std::free(bytes); }
};

// The frame's picture in an open file, its bytes also kept in `encoded` when asked for,
// so that one encoding serves the file and the slot's live picture.
bool StoreFrame(std::FILE* file, const FrameBuffer& frame, int quality, std::vector<uint8_t>* encoded)
{
    if (encoded == nullptr)
        return StoreFramePicture(file, frame, quality);
    std::optional<std::vector<uint8_t>> bytes = EncodeFrameJpeg(frame, quality);
    if (!bytes || std::fwrite(bytes->data(), 1, bytes->size(), file) != bytes->size())
        return false;
    *encoded = std::move(*bytes);
    return true;
}

// Rewrites an existing file through its own name: what is left when its folder takes no
// new file but the file itself may be written. Readers may see it half written.
bool RewriteInPlace(const std::string& path, const FrameBuffer& frame, int quality, std::vector<uint8_t>* encoded)
{
    // Opened without waiting and truncated only once it shows itself a plain file: a
    // fifo or device put under the name must not hang the image worker.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd.Get(), 0) != 0)
        return false;
    UniqueFile file = StreamOn(std::move(fd), "wb");
    if (!file)
        return false;
    const bool stored = StoreFrame(file.get(), frame, quality, encoded);
    return CloseFile(std::move(file)) && stored;
}

} // namespace

std::optional<std::vector<uint8_t>> EncodeFrameJpeg(const FrameBuffer& frame, int quality)
{
    if (!IsStorableFrame(frame))
        return std::nullopt;
    char* buffer = nullptr;
    size_t sizeBytes = 0;
    std::FILE* stream = ::open_memstream(&buffer, &sizeBytes);
    if (stream == nullptr)
        return std::nullopt;
    const bool stored = StoreFramePicture(stream, frame, quality);
    const bool closed = std::fclose(stream) == 0;
    const std::unique_ptr<char, FreeDeleter> owned(buffer);
    if (!stored || !closed)
        return std::nullopt;
    return std::vector<uint8_t>(buffer, buffer + sizeBytes);
}

bool WriteJpegFile(const std::string& path, const uint8_t* rgbPixels, int width, int height, int quality)
{
    if (rgbPixels == nullptr || width <= 0 || height <= 0)
        return false;
    UniqueFile file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return false;
    RowSource source;
    source.topRow = rgbPixels;
    source.rowStepBytes = static_cast<ptrdiff_t>(width) * 3;
    source.rowBytes = static_cast<size_t>(width) * 3;
    const bool compressed = Compress(file.get(), source, width, height, quality);
    return CloseFile(std::move(file)) && compressed;
}

bool WriteFrameJpeg(const std::string& path, const FrameBuffer& frame, int quality)
{
    if (!IsStorableFrame(frame))
        return false;
    UniqueFile file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return false;
    const bool stored = StoreFramePicture(file.get(), frame, quality);
    return CloseFile(std::move(file)) && stored;
}

std::optional<SavedFile> WriteNewFrameJpeg(const std::function<std::string(int counter)>& nameFor,
                                           const FrameBuffer& frame, int quality, std::vector<uint8_t>* encoded)
{
    if (!IsStorableFrame(frame))
        return std::nullopt;
    int counter = 0;
    std::string path = nameFor(counter);
    std::optional<HiddenTempFile> temp = HiddenTempFile::CreateBeside(path);
    if (!temp)
        return std::nullopt;
    const bool stored = StoreFrame(temp->File(), frame, quality, encoded);
    if (!temp->Close() || !stored)
        return std::nullopt;
    // The move never replaces an entry: a taken name, whoever took it and when, sends
    // the picture on to the next counter.
    for (;;) {
        switch (temp->MoveToFreeName(path)) {
        case HiddenTempFile::MoveResult::kMoved:
            return SavedFile{path, temp->SizeBytes()};
        case HiddenTempFile::MoveResult::kNameTaken:
            path = nameFor(++counter);
            break;
        case HiddenTempFile::MoveResult::kFailed:
            return std::nullopt;
        }
    }
}

bool ReplaceWithFrameJpeg(const std::string& path, const FrameBuffer& frame, int quality, std::vector<uint8_t>* encoded)
{
    if (!IsStorableFrame(frame) || path.empty())
        return false;
    const std::optional<std::string> target = ReplacedFilePath(path);
    if (!target)
        return false;

    struct stat existing {};
    const bool replacesFile = ::stat(target->c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    std::optional<HiddenTempFile> temp =
        HiddenTempFile::CreateBeside(*target, replacesFile ? std::optional<mode_t>(existing.st_mode) : std::nullopt);
    if (!temp) {
        if (replacesFile && (errno == EACCES || errno == EPERM))
            return RewriteInPlace(*target, frame, quality, encoded);
        return false;
    }
    const bool stored = StoreFrame(temp->File(), frame, quality, encoded);
    return temp->Close() && stored && temp->MoveOver(*target);
}
