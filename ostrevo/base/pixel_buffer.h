#pragma once
// Owned pixel memory for frames. Frame-sized blocks are recycled through a small
// process-wide pool: a block the allocator maps afresh costs a page fault per 4 KiB on
// first touch, which at camera frame sizes costs more than encoding the frame, so the
// per-frame path takes its buffers from the pool instead.

#include <cstddef>
#include <cstdint>
#include <memory>

class PixelBuffer {
public:
    PixelBuffer() = default;
    // A buffer of at least sizeBytes bytes with unspecified contents; empty when the
    // memory cannot be had.
    static PixelBuffer Allocate(size_t sizeBytes);

    PixelBuffer(PixelBuffer&& other) noexcept;
    PixelBuffer& operator=(PixelBuffer&& other) noexcept;
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;
    ~PixelBuffer();

    uint8_t* data() { return data_.get(); }
    const uint8_t* data() const { return data_.get(); }
    size_t capacity() const { return capacity_; }
    explicit operator bool() const { return data_ != nullptr; }
    void reset();

private:
    PixelBuffer(std::unique_ptr<uint8_t[]> data, size_t capacity);

    std::unique_ptr<uint8_t[]> data_;
    size_t capacity_ = 0;
};
