// The capture graph holds a fixed set of descriptors: switching the capture card's input
// and grabbing, as the multiplexer does ten times a second for months, opens none, and a
// graph torn down leaves none behind, however often it was rebuilt.

#include "capture_test_support.h"

#include <dirent.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>

namespace {

// Every descriptor of this process with what it refers to ("socket:[inode]", a path...),
// so that a descriptor closed and another opened in its place shows as a difference.
using DescriptorSnapshot = std::map<int, std::string>;

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

DescriptorSnapshot DescriptorsOfThisProcess()
{
    DescriptorSnapshot snapshot;
    const std::unique_ptr<DIR, DirCloser> dir(opendir("/proc/self/fd"));
    if (!dir)
        return snapshot;
    const std::string folder = "/proc/self/fd/";
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || std::stoi(name) == dirfd(dir.get()))
            continue;
        char target[256];
        const ssize_t length = readlink((folder + name).c_str(), target, sizeof target);
        snapshot[std::stoi(name)] = length < 0 ? std::string() : std::string(target, static_cast<size_t>(length));
    }
    return snapshot;
}

// The top left pixel of each of the card's video inputs: colour bars (white), red, the
// ball's green background, blue.
constexpr uint32_t kInputColours[] = {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF};
constexpr int kInputCount = 4;

class OpenDescriptors : public SimulatedCapture {
protected:
    // Routes each input and waits until its picture is grabbed, so that every source has
    // delivered since it was routed.
    void VisitEveryInput()
    {
        for (int input = 0; input < kInputCount; ++input) {
            ASSERT_EQ(video_.RouteVideoInput(input), 1);
            ASSERT_TRUE(WaitForColour(1, 239, kInputColours[input])) << input;
        }
    }

    // Waits until the descriptors are those of the snapshot again, then compares them so
    // that a difference is shown.
    void ExpectDescriptorsBackTo(const DescriptorSnapshot& before)
    {
        WaitUntil([&] { return DescriptorsOfThisProcess() == before; });
        EXPECT_EQ(DescriptorsOfThisProcess(), before);
    }
};

} // namespace

TEST_F(OpenDescriptors, SwitchingInputsOpensNone)
{
    ASSERT_EQ(video_.Initialize(CardIndex(), nullptr, "320x240 24 bit"), 0);
    VisitEveryInput();
    const DescriptorSnapshot before = DescriptorsOfThisProcess();

    for (int round = 0; round < 10; ++round)
        VisitEveryInput();

    ExpectDescriptorsBackTo(before);
}

TEST_F(OpenDescriptors, TornDownGraphsLeaveNoneBehind)
{
    // The first graph readies what the media library keeps for the process's life.
    ASSERT_EQ(video_.Initialize(CardIndex(), nullptr, "320x240 24 bit"), 0);
    video_.TearDown();
    const DescriptorSnapshot idle = DescriptorsOfThisProcess();

    struct Case {
        bool card;
        const char* format;
        bool switchInputs; // the input colours are read at the top left of a 320x240 picture
    };
    const Case cases[] = {{true, "320x240 24 bit", true},   {false, "320x240 24 bit", false},
                          {true, "640x480 24 bit", false},  {false, "320x240 12 bit", false},
                          {true, "320x240 24 bit", true}};
    for (const Case& c : cases) {
        ASSERT_EQ(video_.Initialize(c.card ? CardIndex() : CameraIndex(), nullptr, c.format), 0) << c.format;
        ASSERT_TRUE(WaitForFrame()) << c.format;
        if (c.switchInputs)
            VisitEveryInput();
    }
    video_.TearDown();

    ExpectDescriptorsBackTo(idle);
}
