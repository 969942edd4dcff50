#include "ostrevo/pipeline/live_picture.h"

void LivePicture::Publish(std::vector<uint8_t> jpeg)
{
    Bytes bytes = std::make_shared<const std::vector<uint8_t>>(std::move(jpeg));
    {
        std::lock_guard lock(mutex_);
        latest_.jpeg.swap(bytes);
        ++latest_.sequence;
    }
    published_.notify_all();
    // The previous picture is freed here, outside the lock, unless a viewer still sends it.
}

LivePicture::Picture LivePicture::Latest() const
{
    std::lock_guard lock(mutex_);
    return latest_;
}

LivePicture::Picture LivePicture::WaitNewer(uint64_t sequence, std::chrono::milliseconds wait) const
{
    std::unique_lock lock(mutex_);
    published_.wait_for(lock, wait, [&] { return latest_.sequence > sequence; });
    return latest_;
}
