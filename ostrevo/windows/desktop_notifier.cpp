/*
 * Turns each station event into a Notify call on the session bus and returns before the answer
 * comes. Title and body are built first because both ways out need them: without a bus the
 * fallback runs at once, otherwise the finished handler runs it if the call failed.
 */
#include "ostrevo/windows/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <ctime>

namespace {

constexpr uchar kNormalUrgency = 1;
constexpr uchar kCriticalUrgency = 2;

std::string LocalTimeText(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    // strftime returns 0 when the text does not fit and the buffer is then unspecified, so that
    // case gives an empty string.
    return std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) != 0 ? text : "";
}

} // namespace

DesktopNotifier::DesktopNotifier(Fallback fallback) : fallback_(std::move(fallback)) {}

void DesktopNotifier::Notify(const StationEvent& event)
{
    const bool start = event.type == StationEventType::AlarmStart;
    const std::string title = event.text;
    const std::string body = (start ? "Since " : "At ") + LocalTimeText(event.time);

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (fallback_)
            fallback_(title, body);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kService), QStringLiteral("Notify"));
    QVariantMap hints;
    // The service expects the urgency as a byte, hence uchar and not int.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(start ? kCriticalUrgency : kNormalUrgency));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("ostrevo"));
    // Id 0 asks for a new notification instead of replacing one; -1 leaves the expiry time to the
    // service.
    call << QStringLiteral("Ostrevo") << uint(0) << QStringLiteral("ostrevo") << QString::fromStdString(title)
         << QString::fromStdString(body) << QStringList() << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), &pending_);
    // With pending_ as context, destroying the notifier drops the connection, so the handler
    // cannot run on a dead this.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &pending_,
                     [this, watcher, title, body](QDBusPendingCallWatcher*) {
                         if (watcher->isError() && fallback_)
                             fallback_(title, body);
                         watcher->deleteLater();
                     });
}
