#pragma once
// The messages posted to the station's worker threads, as Qt event types.

#include <QEvent>

namespace WorkerMessage {
inline constexpr QEvent::Type kStop = static_cast<QEvent::Type>(QEvent::User + 201);
inline constexpr QEvent::Type kStart = static_cast<QEvent::Type>(QEvent::User + 202);
inline constexpr QEvent::Type kReload = static_cast<QEvent::Type>(QEvent::User + 203);
} // namespace WorkerMessage
