/*
 * Locates, reads, writes and deletes the one desktop file that makes the desktop start the station
 * at login. Reading, writing and removing work on the path held by the object and keep no other
 * state, so each call meets the file as it is on disk then. Failures to write or remove come back
 * as text, while a file that cannot be read counts as switched off.
 */
#include "ostrevo/shell/autostart_entry.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// Started hidden: only the tray icon shows until the person restores the window.
constexpr const char* kEntry = "[Desktop Entry]\n"
                               "Type=Application\n"
                               "Name=Ostrevo\n"
                               "Comment=Start the security-camera station hidden in the tray\n"
                               "Exec=ostrevo -m\n"
                               "Icon=ostrevo\n"
                               "Terminal=false\n"
                               "X-GNOME-Autostart-enabled=true\n";

// A file larger than this is no entry of ours or of a desktop's.
constexpr qint64 kLargestEntry = 64 * 1024;

bool SwitchedOff(const QByteArray& line)
{
    const QByteArray trimmed = line.trimmed();
    return trimmed == "Hidden=true" || trimmed == "X-GNOME-Autostart-enabled=false";
}

} // namespace

std::string AutostartEntry::DefaultPath()
{
    std::filesystem::path config;
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask, and HOME decides
    // instead.
    if (const char* value = std::getenv("XDG_CONFIG_HOME"); value && *value == '/')
        config = value;
    else if (const char* home = std::getenv("HOME"); home && *home)
        config = std::filesystem::path(home) / ".config";
    else
        config = ".config";
    return (config / "autostart" / "ostrevo.desktop").string();
}

bool AutostartEntry::Enabled() const
{
    QFile file(QString::fromStdString(path_));
    if (file.size() > kLargestEntry || !file.open(QIODevice::ReadOnly))
        return false;
    bool inEntry = false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QByteArray trimmed = line.trimmed();
        // Only keys under [Desktop Entry] count: Hidden=true below another group, such as [Desktop
        // Action x], does not switch the start off.
        if (trimmed.startsWith('['))
            inEntry = trimmed == "[Desktop Entry]";
        else if (inEntry && SwitchedOff(trimmed))
            return false;
    }
    return true;
}

std::optional<std::string> AutostartEntry::Write() const
{
    const QString path = QString::fromStdString(path_);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return "the folder " + QFileInfo(path).absolutePath().toStdString() + " cannot be made";
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString().toStdString();
    const QByteArray bytes(kEntry);
    // The bytes go to a temporary file that replaces the entry only in commit(), so a failed write
    // leaves an old entry untouched.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString().toStdString();
    return std::nullopt;
}

std::optional<std::string> AutostartEntry::Remove() const
{
    std::error_code error;
    std::filesystem::remove(path_, error);
    if (error)
        return error.message();
    return std::nullopt;
}
