#pragma once
// Reads a network camera's format on a thread of its own, so that no window waits for a
// stream, and hands the answer to a callback on the thread of a context object (the
// window thread) through that thread's event loop.
//
// Destroying the reading abandons it: its answer is never handed out, even one already
// on its way, and the destructor returns once the reading's thread has let go of the
// stream, which a stop request makes it do within a poll step instead of at the
// reading's limit. So the thread never outlives the reading, and the context only has to
// outlive the reading.
//
// Threads: made, used and destroyed on the context's thread.

#include "ostrevo/capture/network/network_camera.h"

#include <functional>
#include <memory>
#include <thread>

class QObject;

class StreamFormatReading {
public:
    using Answer = std::function<void(const StreamFormat& format)>;

    StreamFormatReading(const NetworkCamera& camera, QObject& context, Answer answer);
    ~StreamFormatReading();
    StreamFormatReading(const StreamFormatReading&) = delete;
    StreamFormatReading& operator=(const StreamFormatReading&) = delete;

private:
    // Held by the reading only; an answer on its way checks it is still there.
    std::shared_ptr<const bool> alive_;
    std::jthread thread_;
};
