// libFuzzer target for the event command's texts: the command setting comes back from the
// settings store as any bytes, and a device's name (a network camera's list holds what a
// person typed) as any text. Each input is split as the station splits the setting;
// whatever splits names a program. The same input as a device name, text and image path
// makes one JSON line that is exactly one line, parses as an object and gives the texts
// back as Qt reads them, and an environment without NUL characters.

#include "ostrevo/alarms/command_split.h"
#include "ostrevo/alarms/station_event.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    const auto split = SplitCommandLine(text);
    if (const SplitCommand* command = std::get_if<SplitCommand>(&split); command && command->program.empty())
        std::abort();

    StationEvent event;
    event.type = static_cast<StationEventType>(size % 5);
    if (size % 2 == 0)
        event.alarm = static_cast<AlarmKind>(size % 5);
    event.slot = static_cast<int>(size % 9) - 1;
    event.device = text;
    event.text = text;
    event.image = text;
    event.time = std::chrono::system_clock::time_point(std::chrono::seconds(size * 7919));

    const std::string line = EventJsonLine(event);
    if (line.empty() || line.find('\n') != line.size() - 1)
        std::abort();
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(line.data(), static_cast<qsizetype>(line.size() - 1)), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        std::abort();
    const QString expected = QString::fromStdString(text);
    for (const char* key : {"device", "text", "image"}) {
        if (document.object().value(QString::fromLatin1(key)).toString() != expected)
            std::abort();
    }
    for (const auto& [name, value] : EventEnvironment(event)) {
        if (name.find('\0') != std::string::npos || value.find('\0') != std::string::npos)
            std::abort();
    }
    return 0;
}
