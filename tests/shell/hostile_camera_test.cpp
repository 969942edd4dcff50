// The station program on an HTTP MJPEG camera that sends, among good 640x480 pictures,
// pictures that are damaged, claim another size or come in forms the station does not
// take, or a part that never ends. Whatever it sends, the station runs on, archives only
// whole 640x480 pictures and stays small; it says what it dropped, and a part that never
// ends costs the camera a reconnection, after which archiving goes on.

#include "support/archiving_network_station.h"
#include "support/complete_jpeg.h"
#include "support/hostile_pictures.h"
#include "support/local_mjpeg_server.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <regex>

namespace {

using Part = LocalMjpegServer::Part;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
#ifdef __SANITIZE_ADDRESS__
// The address sanitizer keeps freed blocks in its quarantine, 256 MB unless told.
constexpr int64_t kSanitizerQuarantine = int64_t{256} << 20;
#else
constexpr int64_t kSanitizerQuarantine = 0;
#endif
constexpr int64_t kMemoryLimit = (int64_t{300} << 20) + kSanitizerQuarantine;
// Good pictures a connection starts with: the first sets the stream's size.
constexpr int kGoodPicturesFirst = 3;
constexpr int kGoodPicturesBeforeEndlessPart = 10;

std::vector<uint8_t> CameraPicture(TestJpegKind kind = TestJpegKind::Rgb)
{
    const TempDir dir;
    const std::string path = dir.File("picture.jpg");
    // A camera's quality, which the station stores as it comes.
    WriteTestJpeg(path, kWidth, kHeight,
                  [](int x, int y) {
                      return std::array<uint8_t, 3>{static_cast<uint8_t>(x * 255 / kWidth),
                                                    static_cast<uint8_t>(y * 255 / kHeight), 90};
                  },
                  70, kind);
    return ReadFileBytes(path);
}

// What the station must show for a hostile part.
enum class Shown {
    DroppedPictures, // "Damaged pictures dropped: <n> (<why>)" on its error stream
    Nothing,         // nothing required: the part is a picture it may take, or never reaches it
    Reconnection,    // it leaves the part long before the camera stops sending it, and connects again
};

struct HostileRow {
    const char* name;
    std::function<Part(const std::vector<uint8_t>& good)> part;
    Shown shown;
};

const HostileRow kRows[] = {
    {"HeaderOf65000x65000", [](const auto& good) { return Part::Picture(WithFrameSize(good, 65000, 65000)); },
     Shown::DroppedPictures},
    {"HeaderOf1280x960", [](const auto& good) { return Part::Picture(WithFrameSize(good, 1280, 960)); },
     Shown::DroppedPictures},
    {"HeaderOf320x240", [](const auto& good) { return Part::Picture(WithFrameSize(good, 320, 240)); },
     Shown::DroppedPictures},
    {"HeaderOf0x0", [](const auto& good) { return Part::Picture(WithFrameSize(good, 0, 0)); }, Shown::DroppedPictures},
    {"CutShort", [](const auto& good) { return Part::Picture(CutShort(good)); }, Shown::DroppedPictures},
    {"RandomBytes", [](const auto& good) { return Part::Picture(RandomBytes(good.size())); }, Shown::DroppedPictures},
    // The HTTP demuxer passes no empty part on: the station never sees one.
    {"Empty", [](const auto&) { return Part::Picture({}); }, Shown::Nothing},
    {"HeaderOnly", [](const auto& good) { return Part::Picture(HeaderOnly(good)); }, Shown::DroppedPictures},
    {"TwelveBitPrecision", [](const auto& good) { return Part::Picture(TwelveBitPrecision(good)); },
     Shown::DroppedPictures},
    {"Cmyk", [](const auto&) { return Part::Picture(CameraPicture(TestJpegKind::Cmyk)); }, Shown::DroppedPictures},
    // A sound picture of the stream's size, which the decoder may well take.
    {"ArithmeticCoded", [](const auto& good) { return Part::Picture(ArithmeticCoded(good)); }, Shown::Nothing},
    {"WithoutBoundary", [](const auto& good) { return Part::WithoutBoundary(good); }, Shown::Reconnection},
    {"AnnouncingOneGigabyte", [](const auto& good) { return Part::LongerThanSent(good); }, Shown::Reconnection},
};

// The process's peak resident memory, from its status in /proc.
std::optional<int64_t> PeakMemory(qint64 pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024; // in kB
    return std::nullopt;
}

void PrintTo(const HostileRow& row, std::ostream* out)
{
    *out << row.name;
}

class HostileCamera : public ::testing::TestWithParam<HostileRow> {
protected:
    size_t Archived() const { return ArchivedPictures(stations_).size(); }

    // Whether the station still runs, and what it said, for the failure messages.
    std::string Account(QProcess& station)
    {
        std::string state = "runs";
        if (station.state() == QProcess::NotRunning)
            state = station.exitStatus() == QProcess::CrashExit ? "crashed"
                                                                : "ended with " + std::to_string(station.exitCode());
        return "The station " + state + "; its error stream:\n" + stations_.Errors(station);
    }

    // Waits until the condition holds, giving up early once the station has ended.
    static bool WaitWhileRunning(QProcess& station, const std::function<bool()>& condition, int limitMs = 20000)
    {
        return WaitUntil([&] { return condition() || station.state() == QProcess::NotRunning; }, limitMs)
            && condition();
    }

    // Waits until archiving has gone on for a few more pictures.
    bool ArchivingGoesOn(QProcess& station)
    {
        const size_t before = Archived();
        return WaitWhileRunning(station, [&] { return Archived() >= before + 3; });
    }

    StationProcesses stations_;
};

} // namespace

TEST_P(HostileCamera, TheStationRunsOnArchivesOnlyWholePicturesOfTheStreamsSizeAndSaysWhatItDropped)
{
    const HostileRow& row = GetParam();
    const std::vector<uint8_t> good = CameraPicture();
    const Part hostile = row.part(good);
    ASSERT_TRUE(hostile.kind != Part::Kind::Picture || !hostile.bytes.empty() || row.shown == Shown::Nothing);

    LocalMjpegServer::Stream stream;
    if (row.shown == Shown::Reconnection) {
        // The part that never ends comes once the station's capture has taken good pictures
        // (the reading of the stream's format has left after its first by then); whoever
        // connects after it is sent good pictures only.
        stream.parts.assign(kGoodPicturesBeforeEndlessPart, Part::Picture(good));
        stream.parts.push_back(hostile);
    } else {
        // Never three hostile pictures in a row: three whole pictures that agree on a size
        // give the stream that size.
        stream.parts.assign(kGoodPicturesFirst, Part::Picture(good));
        stream.parts.insert(stream.parts.end(), {hostile, hostile, Part::Picture(good)});
        stream.repeatFrom = kGoodPicturesFirst;
    }
    LocalMjpegServer server(std::move(stream), LocalMjpegServer::kAnyPort);
    ASSERT_NE(server.Port(), 0);

    QProcess& station = StartArchivingNetworkStation(stations_, server.Url());
    ASSERT_TRUE(WaitWhileRunning(station, [&] { return Archived() > 0; }, 30000)) << Account(station);
    if (row.shown == Shown::Reconnection) {
        ASSERT_TRUE(WaitWhileRunning(station, [&] { return server.EndlessPartBytesWhenLeft().has_value(); }, 30000))
            << Account(station);
        // The station gave up on the part itself, far from the camera's end of it.
        const int64_t taken = *server.EndlessPartBytesWhenLeft();
        RecordProperty("EndlessPartBytesTaken", std::to_string(taken));
        EXPECT_LT(taken, LocalMjpegServer::kEndlessPartLimit / 2);
        const int connections = server.Requests();
        EXPECT_TRUE(WaitWhileRunning(station, [&] { return server.Requests() > connections; }, 30000))
            << Account(station);
    } else {
        // Six hostile pictures went out.
        ASSERT_TRUE(WaitWhileRunning(station, [&] { return server.PartsSent() >= kGoodPicturesFirst + 9; }))
            << Account(station);
        if (row.shown == Shown::DroppedPictures) {
            EXPECT_TRUE(WaitWhileRunning(
                station, [&] { return stations_.ErrorCount(station, "Damaged pictures dropped: ") > 0; }))
                << Account(station);
            const std::regex report("Damaged pictures dropped: [1-9][0-9]* \\(.+\\)\n");
            EXPECT_TRUE(std::regex_search(stations_.Errors(station), report)) << Account(station);
        }
    }
    EXPECT_TRUE(ArchivingGoesOn(station)) << Account(station);

    ASSERT_EQ(station.state(), QProcess::Running) << Account(station);
    const std::optional<int64_t> peak = PeakMemory(station.processId());
    ASSERT_TRUE(peak);
    RecordProperty("PeakMemoryBytes", std::to_string(*peak));
    EXPECT_LT(*peak, kMemoryLimit);
    EXPECT_EQ(StationProcesses::Stop(station), 0) << Account(station);

    for (const std::string& path : ArchivedPictures(stations_)) {
        EXPECT_TRUE(IsCompleteJpegFile(path)) << path;
        const DecodedJpeg picture = DecodeJpegFile(path);
        EXPECT_EQ(picture.width, kWidth) << path;
        EXPECT_EQ(picture.height, kHeight) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Sent, HostileCamera, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<HostileRow>& info) { return info.param.name; });
