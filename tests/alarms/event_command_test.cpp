// The event command run as the station runs it: split once without a shell, the event
// in its environment and on its input, a hanging command ended, events merged while one
// runs, a missing program reported once.

#include "ostrevo/alarms/command_split.h"
#include "ostrevo/alarms/event_command.h"
#include "ostrevo/base/slots.h"

#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Writes, per run, its OSTREVO_ variables and then its standard input into
// <folder>/run-<pid>; waits first, while <folder>/hold exists.
constexpr const char* kRecorder = R"(#!/bin/sh
while [ -e "$1/hold" ]; do sleep 0.02; done
out="$1/run-$$"
env | grep '^OSTREVO_' | sort > "$out.tmp"
echo '--- input' >> "$out.tmp"
cat >> "$out.tmp"
mv "$out.tmp" "$out"
echo "recorded $out"
)";

// What one run of the recorder script left behind, read back from its file by Runs(). The lines
// above the "--- input" marker become environment, the first line below it becomes json.
struct Recorded {
    std::map<std::string, std::string> environment;
    QJsonObject json;
};

// Each test gets its own folder with the recorder script and an empty runs folder in it. The tests
// judge a command from two sides: by the files its runs wrote, read with Runs(), and by the lines
// it logged, counted with LogLinesWith().
class EventCommandRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        script = folder.File("recorder.sh");
        {
            // The inner block destroys the file object, which flushes and closes it, before the
            // script is used. Linux refuses to execute a file that is still open for writing.
            QFile file(QString::fromStdString(script));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(kRecorder);
        }
        // A newly written file has no execute permission. Without this step the script could not
        // be started as a program.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        runs = folder.File("runs");
        // The script redirects its output into this folder but does not create it, so it must
        // exist before the first run.
        std::filesystem::create_directory(runs);
    }

    // Builds a command that starts the recorder with the runs folder as its $1. The log function
    // keeps a pointer to the fixture, so the command must not outlive it; the tests hold it in a
    // local variable, which goes first.
    std::unique_ptr<EventCommand> Command(std::chrono::milliseconds limit = EventCommand::kTimeLimit)
    {
        auto command = std::make_unique<EventCommand>([this](const std::string& line) { log.push_back(line); }, limit);
        // The single quotes keep each path one word even if the temporary folder's path has a
        // blank in it.
        command->SetCommandLine("'" + script + "' '" + runs + "'");
        return command;
    }

    // Reads back the runs finished so far, in whatever order the folder lists them. Callers that
    // expect several runs therefore look them up by their text and not by position.
    std::vector<Recorded> Runs() const
    {
        std::vector<Recorded> recorded;
        for (const auto& entry : std::filesystem::directory_iterator(runs)) {
            const std::string name = entry.path().filename().string();
            // The script writes to a .tmp name and renames it when the content is complete, so
            // skipping .tmp files means that no half-written run is parsed. The prefix test also
            // passes over the hold file.
            if (name.rfind("run-", 0) != 0 || name.find(".tmp") != std::string::npos)
                continue;
            std::istringstream text(ReadFileText(entry.path().string()));
            Recorded run;
            std::string line;
            while (std::getline(text, line) && line != "--- input") {
                // Splits at the first equals sign, so a value that contains one stays whole:
                // "A=b=c" gives "A" and "b=c". A value with a line break in it would be cut, since
                // the text is read line by line.
                const size_t equals = line.find('=');
                run.environment[line.substr(0, equals)] = line.substr(equals + 1);
            }
            std::string input;
            std::getline(text, input);
            // Input that is no valid JSON gives an empty object here instead of an error, and
            // shows up later when the values are compared.
            run.json = QJsonDocument::fromJson(QByteArray::fromStdString(input)).object();
            recorded.push_back(run);
        }
        return recorded;
    }

    bool WaitForRuns(const EventCommand& command, size_t count)
    {
        // Both halves are needed. A run's file can be there before its process has been seen to
        // end, and nothing may be running for a moment before a waiting event gets its run. More
        // runs than asked for also satisfy this, so the tests compare the contents afterwards.
        return WaitUntil([&] { return command.Running() == 0 && Runs().size() >= count; });
    }

    // Counts lines, not occurrences: a line that contains the part twice counts once.
    size_t LogLinesWith(const std::string& part) const
    {
        size_t count = 0;
        for (const std::string& line : log)
            count += line.find(part) != std::string::npos ? 1 : 0;
        return count;
    }

    TempDir folder;
    std::string script;
    std::string runs;
    std::vector<std::string> log;
};

// Builds an event of camera 2 in which just the type, alarm, slot and text vary. Slot -1 stands
// for the camera as a whole and 0 for slot A.
StationEvent Event(StationEventType type, std::optional<AlarmKind> alarm, int slot, const std::string& text)
{
    StationEvent event;
    event.type = type;
    event.alarm = alarm;
    event.cameraNumber = 2;
    event.slot = slot;
    event.device = "Simulated Camera";
    event.text = text;
    // 1,800,000,000 seconds after the Unix epoch is 2027-01-15 08:00:00 UTC, the time the
    // environment test expects in OSTREVO_TIME.
    event.time = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
    event.image = "/archive/Camera2C/18000000000-Cam2C.jpg";
    return event;
}

TEST_F(EventCommandRun, EachKindOfEventReachesTheCommandInItsEnvironmentAndAsOneJsonLine)
{
    auto command = Command();
    // No two of these events share both their kind and their slot, so none is merged into another
    // and each must get its own run, with OSTREVO_MERGED at 0.
    const std::vector<StationEvent> events{
        Event(StationEventType::AlarmStart, AlarmKind::FrozenPicture, 2, "Camera 2C: frozen picture"),
        Event(StationEventType::AlarmEnd, AlarmKind::NoPicture, -1, "Camera 2: no picture ended"),
        Event(StationEventType::MotionStart, std::nullopt, 2, "Camera 2C: motion"),
        Event(StationEventType::MotionEnd, std::nullopt, 5, "Camera 2F: motion ended"),
    };
    for (const StationEvent& event : events)
        command->Run(event);
    ASSERT_TRUE(WaitForRuns(*command, events.size()));

    // The four runs go on side by side and may finish in any order, so each is matched to its
    // event by the text, which differs for all four.
    std::map<std::string, Recorded> byText;
    for (const Recorded& run : Runs())
        byText[run.environment.at("OSTREVO_TEXT")] = run;
    // Must hold before the lookups below: operator[] would quietly add an empty run for a text
    // that never arrived.
    ASSERT_EQ(byText.size(), events.size());
    for (const StationEvent& event : events) {
        SCOPED_TRACE(event.text);
        const Recorded& run = byText[event.text];
        // The camera value joins number and slot letter. Slot 2 gives "2C" with slot "C", slot 5
        // gives "2F" with "F", and slot -1 gives a bare "2" with an empty slot.
        const std::map<std::string, std::string> expected{
            {"OSTREVO_EVENT", EventTypeName(event.type)},
            {"OSTREVO_ALARM", event.alarm ? AlarmKey(*event.alarm) : std::string()},
            {"OSTREVO_CAMERA", event.slot < 0 ? std::string("2") : std::string("2") + SlotLetter(event.slot)},
            {"OSTREVO_SLOT", event.slot < 0 ? std::string() : std::string(1, SlotLetter(event.slot))},
            {"OSTREVO_DEVICE", "Simulated Camera"},
            {"OSTREVO_TEXT", event.text},
            {"OSTREVO_TIME", "2027-01-15T08:00:00Z"},
            {"OSTREVO_IMAGE", event.image},
            {"OSTREVO_MERGED", "0"},
        };
        // The station's own environment (OSTREVO_REGISTRY and the like) is passed on too.
        std::map<std::string, std::string> told;
        // Looks up just the expected names, so other variables cannot fail the comparison.
        // "(missing)" keeps an unset variable apart from an empty one: a motion event must still
        // set OSTREVO_ALARM, to nothing.
        for (const auto& [name, value] : expected)
            told[name] = run.environment.count(name) != 0 ? run.environment.at(name) : "(missing)";
        EXPECT_EQ(told, expected);
        const std::map<std::string, std::string> jsonKeys{
            {"event", "OSTREVO_EVENT"}, {"alarm", "OSTREVO_ALARM"}, {"camera", "OSTREVO_CAMERA"},
            {"slot", "OSTREVO_SLOT"},   {"device", "OSTREVO_DEVICE"}, {"text", "OSTREVO_TEXT"},
            {"time", "OSTREVO_TIME"},   {"image", "OSTREVO_IMAGE"}};
        for (const auto& [key, variable] : jsonKeys)
            EXPECT_EQ(run.json.value(QString::fromStdString(key)).toString().toStdString(), expected.at(variable)) << key;
        // The default of -1 makes an absent value, or one that is not a number, fail here instead
        // of reading as 0.
        EXPECT_EQ(run.json.value(QStringLiteral("merged")).toInt(-1), 0);
    }
    // The command's output and end are in the log.
    EXPECT_EQ(LogLinesWith("exited with 0"), events.size());
    // The script's last line reaches the log with two blanks in front of it, which the searched
    // text includes.
    EXPECT_EQ(LogLinesWith("  recorded "), events.size());
}

TEST_F(EventCommandRun, ACameraNameWithShellCharactersReachesTheCommandOnlyAsText)
{
    auto command = Command();
    // Each touch in this text would leave a file behind if a shell ever read it. The "\\n" is a
    // backslash and an n, not a line break, so the value stays on one line as Runs() needs, and
    // the é shows that text beyond ASCII survives the trip.
    const std::string hostile = "Door\"; touch '" + folder.File("pwned") + "' $(touch x) `touch y` | & > * ~ \\n é";
    StationEvent event = Event(StationEventType::AlarmStart, AlarmKind::Covered, 0, "Camera 2A: " + hostile);
    event.device = hostile;
    command->Run(event);
    ASSERT_TRUE(WaitForRuns(*command, 1));

    const Recorded run = Runs().at(0);
    EXPECT_EQ(run.environment.at("OSTREVO_DEVICE"), hostile);
    EXPECT_EQ(run.json.value(QStringLiteral("device")).toString().toStdString(), hostile);
    EXPECT_EQ(run.json.value(QStringLiteral("text")).toString().toStdString(), "Camera 2A: " + hostile);
    // The text names this file by its full path, so it would turn up here whatever folder the
    // command ran in.
    EXPECT_FALSE(std::filesystem::exists(folder.File("pwned")));
    EXPECT_FALSE(std::filesystem::exists(runs + "/x"));
}

TEST_F(EventCommandRun, ACommandThatHangsIsEndedAfterTheLimit)
{
    auto command = std::make_unique<EventCommand>([this](const std::string& line) { log.push_back(line); },
                                                  std::chrono::milliseconds(200));
    // Ten minutes is far beyond the 200 ms limit, so the program cannot have ended by itself while
    // the test waits. It is not the recorder, so there is no run file and the log alone tells what
    // happened.
    command->SetCommandLine("sleep 600");
    command->Run(Event(StationEventType::MotionStart, std::nullopt, 0, "Camera 2A: motion"));
    // The run counts from the moment Run() returns; there is nothing to wait for first.
    EXPECT_EQ(command->Running(), 1);
    ASSERT_TRUE(WaitUntil([&] { return command->Running() == 0; }));
    EXPECT_EQ(LogLinesWith("was ended after 200 ms"), 1u);
}

TEST_F(EventCommandRun, EventsOfOneKindThatComeWhileItRunsAreMergedIntoTheNewest)
{
    auto command = Command();
    // While this file exists the recorder loops before it writes anything. It must be there before
    // the first event, or that run could finish before the next events come.
    QFile hold(QString::fromStdString(runs + "/hold"));
    ASSERT_TRUE(hold.open(QIODevice::WriteOnly));
    hold.close();

    // "first" starts a run at once. "second" has to wait for it, and "third" then takes the place
    // of "second", although an alarm's end stands between two starts.
    command->Run(Event(StationEventType::AlarmStart, AlarmKind::Disk, 1, "first"));
    command->Run(Event(StationEventType::AlarmEnd, AlarmKind::Disk, 1, "second"));
    command->Run(Event(StationEventType::AlarmStart, AlarmKind::Disk, 1, "third"));
    // Another slot's event of the same kind runs beside it.
    command->Run(Event(StationEventType::AlarmStart, AlarmKind::Disk, 2, "other slot"));
    // The two are "first" and "other slot"; "third" is still waiting and does not count as
    // running.
    EXPECT_EQ(command->Running(), 2);
    EXPECT_EQ(LogLinesWith("merged"), 2u);
    // Lets the held runs go on. When "first" ends, the waiting "third" gets its run, which makes
    // three in all.
    ASSERT_TRUE(QFile::remove(hold.fileName()));

    ASSERT_TRUE(WaitForRuns(*command, 3));
    std::map<std::string, std::string> mergedByText;
    for (const Recorded& run : Runs())
        mergedByText[run.environment.at("OSTREVO_TEXT")] = run.environment.at("OSTREVO_MERGED");
    // "second" has no run of its own. It is told just by the 1 of "third", which counts the events
    // replaced and not the newest itself.
    EXPECT_EQ(mergedByText, (std::map<std::string, std::string>{{"first", "0"}, {"third", "1"}, {"other slot", "0"}}));
}

TEST_F(EventCommandRun, AProgramThatDoesNotExistIsReportedOnceAndNeverRetriedInALoop)
{
    auto command = std::make_unique<EventCommand>([this](const std::string& line) { log.push_back(line); });
    command->SetCommandLine(folder.File("no-such-program") + " --flag");
    for (int slot = 0; slot < 3; ++slot) {
        command->Run(Event(StationEventType::MotionStart, std::nullopt, slot, "motion"));
        // Waiting after each event makes three separate attempts. Without it later events could
        // arrive while an earlier one was still being handled.
        ASSERT_TRUE(WaitUntil([&] { return command->Running() == 0; }));
    }
    EXPECT_EQ(LogLinesWith("cannot be started"), 1u);
    // The whole log is this one line, so the second and third attempts added nothing under another
    // wording either.
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(EventCommandRun, TheTestRunReportsWhatTheCommandReturned)
{
    auto command = Command();
    std::optional<EventCommand::Result> result;
    // RunTest takes a command line of its own and leaves the one set in Command() aside. The shell
    // is named explicitly because the splitting uses none, and the quotes make its script a single
    // argument.
    ASSERT_TRUE(command->RunTest("sh -c 'echo out; echo err >&2; exit 3'", Event(StationEventType::Test, {}, -1, "t"),
                                 [&](const EventCommand::Result& r) { result = r; }));
    ASSERT_TRUE(WaitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->started);
    EXPECT_EQ(result->exitCode, 3);
    // Standard output and standard error arrive in one text, in the order they were written.
    EXPECT_EQ(result->output, "out\nerr\n");

    // Clears the first result, so that the check below can only be met by the second call.
    result.reset();
    ASSERT_TRUE(command->RunTest("'unclosed", Event(StationEventType::Test, {}, -1, "t"),
                                 [&](const EventCommand::Result& r) { result = r; }));
    // There is no wait here: a command line that cannot be split is reported through the callback
    // before RunTest returns, and RunTest still returns true.
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->started);
    EXPECT_FALSE(result->problem.empty());
}

struct SplitCase {
    const char* text;
    std::vector<std::string> words; // program first; empty: cannot be split
};

class CommandSplitting : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CommandSplitting, SplitsAtBlanksWithQuotesAndExpandsNothing)
{
    // The result holds either the split command or a string that says why the text could not be
    // split.
    const auto split = SplitCommandLine(GetParam().text);
    if (GetParam().words.empty()) {
        EXPECT_TRUE(std::holds_alternative<std::string>(split));
        return;
    }
    // The message is evaluated only when the assertion fails. On success the variant holds no
    // string, and std::get would throw.
    ASSERT_TRUE(std::holds_alternative<SplitCommand>(split)) << std::get<std::string>(split);
    const SplitCommand& command = std::get<SplitCommand>(split);
    std::vector<std::string> words{command.program};
    words.insert(words.end(), command.arguments.begin(), command.arguments.end());
    EXPECT_EQ(words, GetParam().words);
}

// The second text has one word in single quotes, one in double quotes and one with a backslash
// before its blank. In the third, the variable, tilde, wildcard, semicolon and pipe all stay as
// typed. A pair of quotes with nothing between them is refused like an empty text, since it names
// no program.
INSTANTIATE_TEST_SUITE_P(
    Texts, CommandSplitting,
    ::testing::Values(SplitCase{"/usr/bin/notify-me --urgent", {"/usr/bin/notify-me", "--urgent"}},
                      SplitCase{"'/opt/my tools/alert' \"two words\" three\\ words",
                                {"/opt/my tools/alert", "two words", "three words"}},
                      SplitCase{"cmd $HOME ~ *.jpg a;b c|d", {"cmd", "$HOME", "~", "*.jpg", "a;b", "c|d"}},
                      SplitCase{"  cmd   ", {"cmd"}}, SplitCase{"", {}}, SplitCase{"   ", {}},
                      SplitCase{"cmd 'unclosed", {}}, SplitCase{"''", {}}));

} // namespace
