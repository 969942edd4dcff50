/*
 * Turns an event into a child process. Run looks up the event's key and either parks the event on
 * the job already running under it or calls Start, which files a Job in jobs_, launches the
 * process and connects its signals. Those signals queue Finish on the event loop; Finish takes the
 * job out, logs its ending and starts a parked event under the same key. A test takes the same
 * path under a key of its own. No lock guards jobs_, so all of this relies on staying on one
 * thread.
 */
#include "ostrevo/alarms/event_command.h"

#include <QMetaObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTimer>

#include <cctype>
#include <sstream>

namespace {

// Shares the second half of the key with alarm kinds cast to int, which run from 0 to 4, so it
// must stay outside their range.
constexpr int kMotionFamily = 100;
constexpr int kTestSlot = -2;

// The output as log lines: control characters other than tab shown as '?'.
std::string Printable(const std::string& text)
{
    std::string shown = text;
    for (char& c : shown) {
        // Where char is signed, the bytes of a UTF-8 letter are negative and would pass for
        // control characters without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && c != '\n' && c != '\t')
            c = '?';
    }
    return shown;
}

// Whole seconds are shortened: 30000 ms reads "30 s", 1500 ms stays "1500 ms".
std::string LimitText(std::chrono::milliseconds limit)
{
    return limit.count() % 1000 == 0 ? std::to_string(limit.count() / 1000) + " s"
                                     : std::to_string(limit.count()) + " ms";
}

} // namespace

// One running command, owned by jobs_ from Start until Finish. The signal handlers hold a plain
// pointer to it, which stays valid because the map holds a unique_ptr and the Job itself never
// moves.
struct EventCommand::Job {
    std::unique_ptr<QProcess> process;
    std::unique_ptr<QTimer> limit;
    std::string output;
    bool timedOut = false;
    Done done;
    std::string describe;
    // The newest event of the same kind that came while this ran, and how many did.
    std::optional<StationEvent> pending;
    // Includes the pending event itself, hence the minus one when it is finally started.
    int pendingCount = 0;
};

EventCommand::EventCommand(Log log, std::chrono::milliseconds timeLimit)
    : log_(std::move(log)), timeLimit_(timeLimit), context_(std::make_unique<QObject>())
{
}

EventCommand::~EventCommand()
{
    // Deleting the context drops the connections and any queued Finish, so nothing calls back
    // during the loop below. That loop can block for up to a second per job.
    context_.reset();
    for (auto& [key, job] : jobs_) {
        job->process->kill();
        job->process->waitForFinished(1000);
    }
}

void EventCommand::SetCommandLine(const std::string& text)
{
    // Cleared before the split, so text that fails leaves no old command in force. Jobs already
    // running go on; an event parked on one runs with the new command, or is dropped if there is
    // none.
    command_.reset();
    toldStartProblem_ = false;
    if (text.empty())
        return;
    auto split = SplitCommandLine(text);
    if (const std::string* problem = std::get_if<std::string>(&split)) {
        log_("The event command cannot be used: " + *problem + ".");
        return;
    }
    command_ = std::get<SplitCommand>(std::move(split));
}

EventCommand::Key EventCommand::KeyOf(const StationEvent& event)
{
    const bool motion = event.type == StationEventType::MotionStart || event.type == StationEventType::MotionEnd;
    // Motion start and end share a key, so an end waits for its start's command. An event without
    // an alarm goes there too, which keeps the dereference valid. Covered on slot 1 gives {1, 2}.
    return {event.slot, motion || !event.alarm ? kMotionFamily : static_cast<int>(*event.alarm)};
}

std::string EventCommand::Describe(const StationEvent& event) const
{
    std::string text = EventTypeName(event.type) + " " + EventCameraName(event.cameraNumber, event.slot);
    if (event.alarm)
        text += " " + AlarmKey(*event.alarm);
    return text;
}

void EventCommand::Run(const StationEvent& event)
{
    if (!command_)
        return;
    const Key key = KeyOf(event);
    if (const auto running = jobs_.find(key); running != jobs_.end()) {
        Job& job = *running->second;
        // Replaces an event parked earlier; that one survives only in the count.
        job.pending = event;
        ++job.pendingCount;
        log_("Event command for " + job.describe + " still runs: " + Describe(event) + " merged ("
             + std::to_string(job.pendingCount) + " waiting as one).");
        return;
    }
    Start(key, *command_, event, {});
}

bool EventCommand::RunTest(const std::string& commandLine, const StationEvent& event, Done done)
{
    const Key key{kTestSlot, kMotionFamily};
    if (jobs_.count(key) != 0)
        return false;
    auto split = SplitCommandLine(commandLine);
    if (const std::string* problem = std::get_if<std::string>(&split)) {
        Result result;
        result.problem = *problem;
        // Here done runs before RunTest returns, unlike the ending of a started test, which
        // arrives through the event loop.
        done(result);
        return true;
    }
    Start(key, std::get<SplitCommand>(split), event, std::move(done));
    return true;
}

// The key must be free: filing the job would otherwise destroy one still running. Run and RunTest
// check for that, and Finish erases the old job first.
void EventCommand::Start(const Key& key, const SplitCommand& command, const StationEvent& event, Done done)
{
    auto job = std::make_unique<Job>();
    job->done = std::move(done);
    job->describe = Describe(event);
    job->process = std::make_unique<QProcess>();
    job->limit = std::make_unique<QTimer>();
    QProcess& process = *job->process;

    process.setProgram(QString::fromStdString(command.program));
    QStringList arguments;
    for (const std::string& argument : command.arguments)
        arguments << QString::fromStdString(argument);
    process.setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : EventEnvironment(event))
        environment.insert(QString::fromStdString(name), QString::fromStdString(value));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);

    Job* raw = job.get();
    QObject::connect(&process, &QProcess::readyRead, context_.get(), [raw] {
        // Read all of it, so the command never blocks on a full pipe; keep the start.
        const QByteArray bytes = raw->process->readAll();
        // With 4000 bytes kept, 96 of the 4096 remain and the rest of a longer chunk is dropped.
        // The inner min keeps the unsigned subtraction from wrapping.
        const size_t room = kOutputKeptBytes - std::min(raw->output.size(), kOutputKeptBytes);
        raw->output.append(bytes.constData(), std::min(room, static_cast<size_t>(bytes.size())));
    });
    // Finished later, from the event loop: a process is not deleted inside its signal.
    QObject::connect(&process, &QProcess::finished, context_.get(), [this, key, raw](int code, QProcess::ExitStatus status) {
        Result result;
        result.started = true;
        result.exitCode = code;
        // A killed process also reports CrashExit, so the timeout flag decides which of the two it
        // was.
        result.crashed = status == QProcess::CrashExit && !raw->timedOut;
        result.timedOut = raw->timedOut;
        QMetaObject::invokeMethod(context_.get(), [this, key, result] { Finish(key, result); }, Qt::QueuedConnection);
    });
    QObject::connect(&process, &QProcess::errorOccurred, context_.get(), [this, key, raw](QProcess::ProcessError error) {
        // Other errors either leave the process running or are followed by finished; handling them
        // here would end the job twice.
        if (error != QProcess::FailedToStart)
            return;
        Result result;
        result.problem = raw->process->errorString().toStdString();
        QMetaObject::invokeMethod(context_.get(), [this, key, result] { Finish(key, result); }, Qt::QueuedConnection);
    });
    job->limit->setSingleShot(true);
    QObject::connect(job->limit.get(), &QTimer::timeout, context_.get(), [raw] {
        // Set before the kill, because the finished handler reads it.
        raw->timedOut = true;
        raw->process->kill();
    });

    // Filed before the start, so the queued Finish finds the job even when the program cannot be
    // launched and this method returns early.
    jobs_[key] = std::move(job);
    process.start(QIODevice::ReadWrite);
    // A program that could not be started has its news queued already.
    if (process.state() == QProcess::NotRunning)
        return;
    const std::string line = EventJsonLine(event);
    process.write(line.data(), static_cast<qint64>(line.size()));
    // Closes once the line is written. A command that reads its input to the end would otherwise
    // wait until the time limit.
    process.closeWriteChannel();
    raw->limit->start(timeLimit_);
}

void EventCommand::Finish(const Key& key, Result result)
{
    const auto found = jobs_.find(key);
    if (found == jobs_.end())
        return;
    std::unique_ptr<Job> job = std::move(found->second);
    // Out of the map before done is called or a parked event started, so the key is free for
    // either to use again.
    jobs_.erase(found);
    job->limit->stop();
    result.output = job->output;

    const bool test = key.first == kTestSlot;
    if (!result.started) {
        if (!test && !toldStartProblem_)
            log_("The event command cannot be started for " + job->describe + ": " + result.problem + ".");
        // A failed test neither sets nor clears the flag, so it cannot hide the first report of a
        // real event's failure.
        toldStartProblem_ = toldStartProblem_ || !test;
    } else {
        if (!test)
            toldStartProblem_ = false;
        std::string ending = result.timedOut
            ? "was ended after " + LimitText(timeLimit_)
            : result.crashed ? "crashed" : "exited with " + std::to_string(result.exitCode);
        log_("Event command for " + job->describe + " " + ending + ".");
        std::istringstream lines(Printable(result.output));
        for (std::string line; std::getline(lines, line);)
            log_("  " + line);
    }
    if (job->done)
        job->done(result);
    // The setting may have been emptied while the command ran; the parked event is then dropped.
    if (job->pending && command_) {
        StationEvent next = *job->pending;
        // Three events parked during the run give a count of 3: the newest runs and reports 2
        // merged.
        next.merged = job->pendingCount - 1;
        Start(key, *command_, next, {});
    }
}
