#include "ostrevo/capture/network/stream_format_reading.h"

#include <QMetaObject>
#include <QObject>

StreamFormatReading::StreamFormatReading(const NetworkCamera& camera, QObject& context, Answer answer)
    : alive_(std::make_shared<const bool>(true))
{
    // The thread reads from a camera of its own, so nothing it touches belongs to the
    // caller but the context, which outlives it.
    thread_ = std::jthread([camera = NetworkCamera(camera.Entry()), context = &context, answer = std::move(answer),
                            alive = std::weak_ptr<const bool>(alive_)](std::stop_token stop) {
        StreamFormat format = camera.ReadStreamFormat(stop);
        if (stop.stop_requested())
            return;
        QMetaObject::invokeMethod(
            context,
            [answer, alive, format = std::move(format)] {
                if (const std::shared_ptr<const bool> held = alive.lock())
                    answer(format);
            },
            Qt::QueuedConnection);
    });
}

// The thread's end asks it to stop and waits for it; then the token goes, so an answer
// still queued for the context finds it gone.
StreamFormatReading::~StreamFormatReading() = default;
