#pragma once
// A slot's newest picture as JPEG bytes, for those who watch the slot from elsewhere
// (the remote view). The image worker publishes the picture of each processed frame
// while someone watches, the same bytes it saved to a file when it saved one, so that
// one encoding serves the files and every viewer; watchers share the bytes and never
// hold the worker back: publishing only swaps a pointer. Any thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class LivePicture {
public:
    using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

    struct Picture {
        Bytes jpeg;            // null until the first picture
        uint64_t sequence = 0; // grows by one with each picture published
    };

    // Someone watching the slot, for as long as the object lives.
    class Watch {
    public:
        explicit Watch(LivePicture& picture) : picture_(&picture) { ++picture_->watchers_; }
        Watch(Watch&& other) noexcept : picture_(std::exchange(other.picture_, nullptr)) {}
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;
        Watch& operator=(Watch&&) = delete;
        ~Watch()
        {
            if (picture_ != nullptr)
                --picture_->watchers_;
        }

    private:
        LivePicture* picture_;
    };

    Watch StartWatching() { return Watch(*this); }
    bool Watched() const { return watchers_.load() > 0; }

    void Publish(std::vector<uint8_t> jpeg);
    Picture Latest() const;
    // The newest picture once it is newer than `sequence`, or whatever is newest when
    // `wait` has passed first.
    Picture WaitNewer(uint64_t sequence, std::chrono::milliseconds wait) const;

private:
    std::atomic<int> watchers_{0};
    mutable std::mutex mutex_;
    mutable std::condition_variable published_;
    Picture latest_;
};
