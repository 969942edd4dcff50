/*
 * Turns a slot's published pictures into the bytes of a multipart body, pulled by repeated calls
 * of Read. offset_ counts through the current part, which is partHeader_, the picture and kPartEnd
 * laid end to end. Once it reaches the end, WaitForPicture fetches a newer picture and starts the
 * next part at 0.
 */
#include "ostrevo/remote/mjpeg_stream.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::chrono::milliseconds kStopCheck{200};
constexpr const char kPartEnd[] = "\r\n";
constexpr size_t kPartEndBytes = sizeof kPartEnd - 1;

} // namespace

MjpegStream::MjpegStream(LivePicture& picture, const std::atomic<bool>& stopping)
    : picture_(picture), watch_(picture.StartWatching()), stopping_(stopping)
{
}

bool MjpegStream::WaitForPicture()
{
    const auto giveUp = std::chrono::steady_clock::now() + kIdleEnd;
    while (!stopping_.load() && std::chrono::steady_clock::now() < giveUp) {
        // Waiting in slices of kStopCheck lets a stop be noticed within about 200 ms instead of
        // after kIdleEnd.
        LivePicture::Picture next = picture_.WaitNewer(sequence_, kStopCheck);
        if (next.sequence > sequence_ && next.jpeg && !next.jpeg->empty()) {
            jpeg_ = std::move(next.jpeg);
            sequence_ = next.sequence;
            partHeader_ = std::string("--") + kBoundary + "\r\nContent-Type: image/jpeg\r\nContent-Length: "
                + std::to_string(jpeg_->size()) + "\r\n\r\n";
            offset_ = 0;
            return true;
        }
    }
    return false;
}

long MjpegStream::Read(char* buffer, size_t maxBytes)
{
    if (!jpeg_ || offset_ >= partHeader_.size() + jpeg_->size() + kPartEndBytes) {
        // The picture sent is let go before waiting, so an idle viewer holds none.
        jpeg_.reset();
        if (!WaitForPicture())
            return stopping_.load() ? kFailed : kEnd;
    }
    size_t copied = 0;
    // Copies what one piece still has to send, as far as the buffer has room. With an 80-byte
    // header, a 1000-byte picture, offset_ 580 and maxBytes 600, the header is skipped, the
    // picture gives 500 bytes and kPartEnd 2, so Read returns 502.
    const auto copyFrom = [&](const char* bytes, size_t sizeBytes, size_t start) {
        if (offset_ < start || offset_ >= start + sizeBytes || copied == maxBytes)
            return;
        const size_t count = std::min(sizeBytes - (offset_ - start), maxBytes - copied);
        std::memcpy(buffer + copied, bytes + (offset_ - start), count);
        copied += count;
        offset_ += count;
    };
    copyFrom(partHeader_.data(), partHeader_.size(), 0);
    copyFrom(reinterpret_cast<const char*>(jpeg_->data()), jpeg_->size(), partHeader_.size());
    copyFrom(kPartEnd, kPartEndBytes, partHeader_.size() + jpeg_->size());
    return static_cast<long>(copied);
}
