#pragma once
// Tells the person of an alarm that starts or ends through the desktop's notification
// service (org.freedesktop.Notifications on the session bus). The call never waits for
// the service: where none answers (no session bus, no service, an error), the fallback
// shows it instead (the tray's balloon). Window thread only.

#include "ostrevo/alarms/station_event.h"

#include <QObject>

#include <functional>
#include <string>

class DesktopNotifier {
public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";

    using Fallback = std::function<void(const std::string& title, const std::string& body)>;

    explicit DesktopNotifier(Fallback fallback);

    // The event's text as the title; the time it happened as the body. A start is sent
    // as critical (it stays until the person dismisses it), an end as normal.
    void Notify(const StationEvent& event);

private:
    Fallback fallback_;
    // Parent of the calls waiting for an answer; they go with it.
    QObject pending_;
};
