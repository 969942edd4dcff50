#pragma once
// The desktop's autostart entry for the station ("Start with the desktop"): a desktop
// file in the user's autostart folder that starts the station hidden in the tray when
// the person logs in. The station writes it only when the person asks for it and never
// rewrites one the person has changed by hand otherwise; removing it turns the start
// off. Window thread.

#include <optional>
#include <string>

class AutostartEntry {
public:
    // $XDG_CONFIG_HOME/autostart/ostrevo.desktop, else ~/.config/autostart/ostrevo.desktop.
    // For the program's main only: everything below it is given the path.
    static std::string DefaultPath();

    explicit AutostartEntry(std::string path) : path_(std::move(path)) {}

    // Whether the desktop starts the station: the entry is there and not switched off
    // (Hidden=true, or X-GNOME-Autostart-enabled=false, as desktops' own settings do).
    bool Enabled() const;
    // Writes the station's entry whole (never a torn file), making the folder; what went
    // wrong, or nothing.
    std::optional<std::string> Write() const;
    // Removes the entry; what went wrong, or nothing (an entry already gone is fine).
    std::optional<std::string> Remove() const;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};
