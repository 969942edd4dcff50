#include "ostrevo/base/pixel_buffer.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace {

// Free blocks kept for reuse. Eight views hold one frame each and a frame or two is in
// flight, so a handful of free blocks covers the steady state of any slot layout.
class PixelPool {
public:
    static constexpr size_t kMaxBlocks = 6;
    static constexpr size_t kMinPooledBytes = 64 * 1024;

    struct Block {
        std::unique_ptr<uint8_t[]> data;
        size_t capacity = 0;
    };

    ~PixelPool()
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }

    bool Take(size_t sizeBytes, Block& out)
    {
        std::lock_guard lock(mutex_);
        // A block far larger than asked for would pin memory a smaller format no
        // longer needs; take only blocks within twice the size.
        auto best = free_.end();
        for (auto it = free_.begin(); it != free_.end(); ++it) {
            if (it->capacity >= sizeBytes && it->capacity / 2 <= sizeBytes
                && (best == free_.end() || it->capacity < best->capacity))
                best = it;
        }
        if (best == free_.end())
            return false;
        out = std::move(*best);
        free_.erase(best);
        return true;
    }

    void Give(Block block)
    {
        if (block.capacity < kMinPooledBytes)
            return;
        std::lock_guard lock(mutex_);
        if (closed_)
            return;
        if (free_.size() >= kMaxBlocks)
            free_.erase(free_.begin()); // the oldest block goes back to the allocator
        free_.push_back(std::move(block));
    }

private:
    std::mutex mutex_;
    std::vector<Block> free_;
    bool closed_ = false;
};

PixelPool& Pool()
{
    static PixelPool pool;
    return pool;
}

} // namespace

PixelBuffer PixelBuffer::Allocate(size_t sizeBytes)
{
    if (sizeBytes == 0)
        return {};
    PixelPool::Block block;
    if (sizeBytes >= PixelPool::kMinPooledBytes && Pool().Take(sizeBytes, block))
        return PixelBuffer(std::move(block.data), block.capacity);
    try {
        return PixelBuffer(std::make_unique_for_overwrite<uint8_t[]>(sizeBytes), sizeBytes);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

PixelBuffer::PixelBuffer(std::unique_ptr<uint8_t[]> data, size_t capacity)
    : data_(std::move(data)), capacity_(capacity)
{
}

PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : data_(std::move(other.data_)), capacity_(std::exchange(other.capacity_, 0))
{
}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept
{
    if (this != &other) {
        reset();
        data_ = std::move(other.data_);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

PixelBuffer::~PixelBuffer()
{
    reset();
}

void PixelBuffer::reset()
{
    if (data_)
        Pool().Give({std::move(data_), capacity_});
    data_.reset();
    capacity_ = 0;
}
