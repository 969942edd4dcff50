// The station program: takes the first free camera number, then runs the station until
// Exit, SIGINT or SIGTERM. Without a display it runs on Qt's offscreen platform.

#include "common/registry_store.h"
#include "ostrevo/shell/camera_number_lock.h"
#include "ostrevo/shell/command_line.h"
#include "ostrevo/shell/console_messages.h"
#include "ostrevo/shell/station.h"
#include "ostrevo/shell/stop_signals.h"

#include <QApplication>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Looked at before Qt starts, which makes a missing runtime folder of its own accord
    // and would hide a session that has none.
    const std::string lockFolder = CameraNumberLock::DefaultFolder();
    const std::string lockFolderProblem = CameraNumberLock::FolderProblem(lockFolder);

    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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

    ConsoleMessages messages;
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

    NullStationDisplay display;
    Station theStation(cameraLock->Number(), CRegistryStore::DefaultPath(), display, messages, [&station](int exitCode) {
        if (station && station->WorkersAbandoned()) {
            // A worker stuck in a call that never returns (a dead network folder, a stuck
            // driver) may still use anything the station owns: with the settings saved,
            // the process ends here without destroying any of it.
            std::fflush(nullptr);
            std::_Exit(exitCode);
        }
        QCoreApplication::exit(exitCode);
    });
    station = &theStation;

    const std::vector<std::string> arguments(argv + 1, argv + argc);
    theStation.Start(JoinCommandLine(argc > 0 ? argv[0] : "ostrevo", arguments));
    const int exitCode = QApplication::exec();
    station = nullptr;
    return exitCode;
}
