#pragma once
// One viewer's MJPEG stream of a slot: each new picture the slot publishes, as one part
// of a multipart/x-mixed-replace body, sent from the shared bytes (the viewer holds one
// picture at most, never a queue). The HTTP library calls Read on the viewer's
// connection thread whenever the connection takes more bytes; Read waits there for the
// next picture, so a slow or stalled viewer only ever holds back its own connection.

#include "ostrevo/pipeline/live_picture.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

class MjpegStream {
public:
    static constexpr const char* kBoundary = "ostrevoframe";
    static constexpr const char* kContentType = "multipart/x-mixed-replace; boundary=ostrevoframe";

    // How long a stream waits for a slot that publishes nothing (its camera stopped)
    // before it ends, so a forgotten viewer does not hold a connection for ever.
    static constexpr std::chrono::seconds kIdleEnd{30};

    MjpegStream(LivePicture& picture, const std::atomic<bool>& stopping);

    enum : long { kEnd = -1, kFailed = -2 };
    // Copies the next bytes of the stream into buffer (at most maxBytes); the count, or
    // kEnd when the slot published nothing for kIdleEnd, or kFailed when the server stops.
    long Read(char* buffer, size_t maxBytes);

private:
    bool WaitForPicture();

    LivePicture& picture_;
    LivePicture::Watch watch_;
    const std::atomic<bool>& stopping_;
    LivePicture::Bytes jpeg_;
    uint64_t sequence_ = 0;
    std::string partHeader_;
    size_t offset_ = 0; // within header, picture and closing line of the current part
};
