#pragma once
// Runs the event command for station events: the program and arguments split once from
// the setting (command_split.h), never through a shell, with the event in its
// environment (OSTREVO_…) and as one JSON line on its standard input (station_event.h).
// Its output (standard output and error together, the first kOutputKeptBytes of it) and
// how it ended go to the log. A command still running after the time limit is killed.
//
// At most one command runs per slot (or the station) and kind of event (one alarm kind,
// or motion) at a time: events of that kind that come meanwhile are merged, and the
// newest of them runs once the command ends, with OSTREVO_MERGED telling how many it
// stands for besides itself; the log says so. A program that cannot be started is
// reported once (until the setting changes or a start succeeds), and each later event
// tries it once more, never in a loop.
//
// Window thread only: its processes report through that thread's event loop.

#include "ostrevo/alarms/command_split.h"
#include "ostrevo/alarms/station_event.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class QProcess;
class QTimer;

class EventCommand {
public:
    static constexpr std::chrono::seconds kTimeLimit{30};
    static constexpr size_t kOutputKeptBytes = 4096;

    struct Result {
        bool started = false;
        bool timedOut = false;
        bool crashed = false;
        int exitCode = 0;
        std::string output;  // what it wrote, up to kOutputKeptBytes
        std::string problem; // why it did not start
    };
    using Log = std::function<void(const std::string& line)>;
    using Done = std::function<void(const Result& result)>;

    explicit EventCommand(Log log, std::chrono::milliseconds timeLimit = kTimeLimit);
    // Kills the commands still running.
    ~EventCommand();
    EventCommand(const EventCommand&) = delete;
    EventCommand& operator=(const EventCommand&) = delete;

    // The setting: an empty one runs nothing; one that cannot be split is logged once
    // and runs nothing.
    void SetCommandLine(const std::string& text);
    void Run(const StationEvent& event);
    // Runs a command line (the Alarms dialog's, not yet stored) for the event, apart from
    // the events' commands; done is called with how it ended. False, without calling
    // done, while an earlier test still runs.
    bool RunTest(const std::string& commandLine, const StationEvent& event, Done done);

    // Commands running now, tests included.
    int Running() const { return static_cast<int>(jobs_.size()); }

private:
    // A slot (-1: the station, -2: the test) and a kind of event (an alarm kind, or
    // motion).
    using Key = std::pair<int, int>;
    struct Job;

    static Key KeyOf(const StationEvent& event);
    void Start(const Key& key, const SplitCommand& command, const StationEvent& event, Done done);
    void Finish(const Key& key, Result result);
    std::string Describe(const StationEvent& event) const;

    Log log_;
    std::chrono::milliseconds timeLimit_;
    std::optional<SplitCommand> command_;
    bool toldStartProblem_ = false;
    std::map<Key, std::unique_ptr<Job>> jobs_;
    // Declared last, destroyed first: the processes' signals no longer reach this object
    // while the jobs are killed.
    std::unique_ptr<QObject> context_;
};
