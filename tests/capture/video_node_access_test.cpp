// Whether the video device nodes exist but all refuse this user, on a folder of stand-in
// nodes whose opening the test decides (root opens everything).

#include "ostrevo/capture/v4l2/video_node_access.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <map>

namespace {

// Nodes are names of "video" followed by a number, so "video" and "videos" do not count. EACCES
// and EPERM both mean refused access; a single node that opens, or fails for another reason such
// as ENODEV, rules the group out as the cause.
TEST(VideoNodeAccess, NamesTheGroupOnlyWhenEveryVideoNodeRefusesAccess)
{
    struct Case {
        const char* what;
        std::vector<std::string> entries;
        std::map<std::string, int> openErrors; // by name; others open
        std::optional<std::string> problem;
    };
    // Each % in an expected text stands for the folder and "video", as the folder is not known
    // until the case runs. Nodes are listed by number: video2 comes before video10, though text
    // order would reverse them.
    const std::string joinGroup = " cannot be opened: add your user to the group \"video\" and log in again.";
    const Case cases[] = {
        {"no video node", {"null", "video", "videos", "v4l-subdev0"}, {}, std::nullopt},
        {"nodes that open", {"video0", "video1"}, {}, std::nullopt},
        {"one node refusing", {"video0"}, {{"video0", EACCES}}, "The video device %0" + joinGroup},
        {"every node refusing",
         {"video10", "video2", "null"},
         {{"video10", EACCES}, {"video2", EPERM}},
         "The video devices %2, %10" + joinGroup},
        {"one refusing, one open", {"video0", "video1"}, {{"video0", EACCES}}, std::nullopt},
        {"refusing for another reason", {"video0", "video1"}, {{"video0", EACCES}, {"video1", ENODEV}}, std::nullopt},
    };
    for (const Case& c : cases) {
        TempDir dir;
        for (const std::string& entry : c.entries)
            std::ofstream(dir.File(entry)).put('\n');
        // The scan asks this function instead of opening the node; it returns 0 or an error
        // number. The table is keyed by bare name, so the folder is cut off first.
        VideoNodeScan scan{dir.Path(), [&](const std::string& path) {
                               const std::string name = path.substr(path.rfind('/') + 1);
                               const auto it = c.openErrors.find(name);
                               return it == c.openErrors.end() ? 0 : it->second;
                           }};
        std::optional<std::string> expected = c.problem;
        if (expected) {
            for (size_t at; (at = expected->find('%')) != std::string::npos;)
                expected->replace(at, 1, dir.Path() + "/video");
        }
        EXPECT_EQ(VideoGroupProblem(scan), expected) << c.what;
    }
}

TEST(VideoNodeAccess, AMissingFolderAndNodesThatReallyOpenAreNoProblem)
{
    // With no function given, the scan really opens the nodes. Plain files are enough for that, as
    // opening is all that is tested.
    EXPECT_FALSE(VideoGroupProblem({"/nonexistent-folder"}));
    TempDir dir;
    std::ofstream(dir.File("video0")).put('\n');
    EXPECT_EQ(VideoNodeOpenError(dir.File("video0")), 0);
    EXPECT_EQ(VideoNodeOpenError(dir.File("video9")), ENOENT);
    EXPECT_FALSE(VideoGroupProblem({dir.Path()}));
}

} // namespace
