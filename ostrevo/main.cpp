// The station program: takes the first free camera number, then runs the station until
// Exit, SIGINT or SIGTERM. With a display it shows the main window and message boxes;
// without one it runs on Qt's offscreen platform and writes its messages to the error
// stream.

#include "common/registry_store.h"
#include "common/version_option.h"
#include "ostrevo/shell/autostart_entry.h"
#include "ostrevo/shell/camera_number_lock.h"
#include "ostrevo/shell/command_line.h"
#include "ostrevo/shell/console_messages.h"
#include "ostrevo/shell/station.h"
#include "ostrevo/shell/stop_signals.h"
#include "ostrevo/windows/message_boxes.h"
#include "ostrevo/windows/station_windows.h"

#include <QApplication>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (PrintedVersion(argc, argv, "ostrevo", OSTREVO_VERSION))
        return 0;
    // Looked at before Qt starts, which makes a missing runtime folder of its own accord
    // and would hide a session that has none.
    const std::string lockFolder = CameraNumberLock::DefaultFolder();
    const std::string lockFolderProblem = CameraNumberLock::FolderProblem(lockFolder);

    const bool windowed = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                          || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (!windowed)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The main window closes into the tray and the device window may be the last one
    // shown: only Exit ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // Times, dates and numbers are read and written as in the C locale, whatever the
    // user's language.
    std::setlocale(LC_NUMERIC, "C");
    std::setlocale(LC_TIME, "C");

    // Signals are caught from here on; one that arrives while the station starts is acted
    // on as soon as the event loop runs.
    Station* station = nullptr;
    StopSignals stopSignals([&station] {
        if (station)
            station->RequestExit();
    });

    ConsoleMessages consoleMessages;
    MessageBoxes messageBoxes;
    UserMessages& messages = windowed ? static_cast<UserMessages&>(messageBoxes) : consoleMessages;
    if (!lockFolderProblem.empty()) {
        messages.Show("The folder for camera numbers " + lockFolder + " cannot be used: " + lockFolderProblem + ".",
                      "", MessageIcon::Error);
        return 1;
    }
    auto cameraLock = CameraNumberLock::Acquire(lockFolder);
    if (!cameraLock) {
        messages.Show("You already have 100 instances of this programming running!", "", MessageIcon::None);
        return 0;
    }

    const auto makeStation = [&](StationDisplay& display) {
        return std::make_unique<Station>(
            cameraLock->Number(), CRegistryStore::DefaultPath(), display, messages, [&station](int exitCode) {
                if (station && station->WorkersAbandoned()) {
                    // A worker stuck in a call that never returns (a dead network folder, a
                    // stuck driver) may still use anything the station owns: with the
                    // settings saved, the process ends here without destroying any of it.
                    std::fflush(nullptr);
                    std::_Exit(exitCode);
                }
                QCoreApplication::exit(exitCode);
            });
    };
    NullStationDisplay noDisplay;
    std::optional<StationWindows> windows;
    std::unique_ptr<Station> stationAlone;
    if (windowed)
        windows.emplace(makeStation, messages, AutostartEntry::DefaultPath());
    else
        stationAlone = makeStation(noDisplay);
    station = windows ? &windows->TheStation() : stationAlone.get();

    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::string commandLine = JoinCommandLine(argc > 0 ? argv[0] : "ostrevo", arguments);
    if (windows)
        windows->Start(commandLine);
    else
        station->Start(commandLine);
    const int exitCode = QApplication::exec();
    station = nullptr;
    return exitCode;
}
