#pragma once
// Pictures a faulty or hostile camera sends, each made from one good JPEG: a frame header
// that claims another size, a picture cut short or cut after its header, random bytes, a
// frame header of 12-bit precision, and the same picture coded arithmetically. The
// pixels stay the good picture's; only what the bytes say about them changes.

#include "common/jpeg_common.h"
#include "support/jpeg_test_files.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace hostile_pictures_detail {

// The offset just past the first start-of-scan segment (where the coded data begin), or 0.
inline size_t ScanDataStart(const std::vector<uint8_t>& bytes)
{
    for (size_t i = 2; i + 3 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA)
            return i + 2 + (static_cast<size_t>(bytes[i + 2]) << 8 | bytes[i + 3]);
    return 0;
}

// Writes the picture's coefficients, unchanged, coded arithmetically. Only trivially
// destructible locals here: the error routine jumps back into this frame.
inline bool RecodeArithmetic(const std::vector<uint8_t>& jpeg, std::FILE* out)
{
    JpegErrorManager error{};
    jpeg_decompress_struct source{};
    jpeg_compress_struct target{};
    source.err = jpeg_std_error(&error.pub);
    target.err = source.err;
    error.pub.error_exit = JpegErrorExit;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&target);
        jpeg_destroy_decompress(&source);
        return false;
    }
    jpeg_create_decompress(&source);
    jpeg_create_compress(&target);
    jpeg_mem_src(&source, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&source, TRUE);
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&source);
    jpeg_copy_critical_parameters(&source, &target);
    target.arith_code = TRUE;
    jpeg_stdio_dest(&target, out);
    jpeg_write_coefficients(&target, coefficients);
    jpeg_finish_compress(&target);
    jpeg_finish_decompress(&source);
    jpeg_destroy_compress(&target);
    jpeg_destroy_decompress(&source);
    return true;
}

} // namespace hostile_pictures_detail

// The good picture with a frame header claiming this size.
inline std::vector<uint8_t> WithFrameSize(std::vector<uint8_t> good, int width, int height)
{
    return PatchFrameSize(good, width, height) ? good : std::vector<uint8_t>{};
}

// The first half of the good picture.
inline std::vector<uint8_t> CutShort(const std::vector<uint8_t>& good)
{
    return {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)};
}

// The good picture's headers up to its scan's, and nothing of the picture itself.
inline std::vector<uint8_t> HeaderOnly(const std::vector<uint8_t>& good)
{
    const size_t end = hostile_pictures_detail::ScanDataStart(good);
    return {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(end)};
}

// As many bytes as the good picture, of no meaning; the same ones every time.
inline std::vector<uint8_t> RandomBytes(size_t count)
{
    std::mt19937 generator(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(byte(generator));
    return bytes;
}

// The good picture with a frame header of an extended sequential picture of 12-bit
// samples, which an 8-bit decoder refuses.
inline std::vector<uint8_t> TwelveBitPrecision(std::vector<uint8_t> good)
{
    const size_t frame = FindFrameHeader(good);
    if (frame == 0 || good[frame + 1] != 0xC0)
        return {};
    good[frame + 1] = 0xC1;
    good[frame + 4] = 12;
    return good;
}

// The same picture, coded arithmetically instead of with Huffman tables.
inline std::vector<uint8_t> ArithmeticCoded(const std::vector<uint8_t>& good)
{
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    if (stream == nullptr)
        return {};
    const bool recoded = hostile_pictures_detail::RecodeArithmetic(good, stream);
    const bool closed = std::fclose(stream) == 0;
    // The stream's buffer is the caller's once the stream is closed.
    const std::unique_ptr<char, decltype(&std::free)> owned(buffer, &std::free);
    return recoded && closed ? std::vector<uint8_t>(buffer, buffer + size) : std::vector<uint8_t>{};
}
