// The hidden temporary file: its name, that it never opens what exists, that a move to a
// free name never replaces an entry of any kind, and that it is gone unless moved.

#include "ostrevo/pipeline/hidden_temp_file.h"
#include "support/folder_entries.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

namespace {

// Checks HiddenTempFile against real entries in a folder that each test gets anew, together with
// the free functions FinalNameOfTempFile and ReplacedFilePath. A temporary file goes through a
// fixed order: CreateBeside opens it, text goes in through File(), Close() ends the writing, and
// MoveToFreeName gives it the final name or reports that the name is taken. The tests then list
// the folder, so a hidden file left behind fails them just as a lost or overwritten one does.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A closed temporary file holding text, beside finalPath.
HiddenTempFile WrittenTempFile(const std::string& finalPath, const std::string& text)
{
    std::optional<HiddenTempFile> temp = HiddenTempFile::CreateBeside(finalPath);
    EXPECT_TRUE(temp);
    std::fputs(text.c_str(), temp->File());
    EXPECT_TRUE(temp->Close());
    // Ownership goes to the caller. The moved-from object left in the optional is destroyed on
    // return and must not take the file with it.
    return std::move(*temp);
}

class HiddenTempFileTest : public ::testing::Test {
protected:
    TempDir dir_;
};

TEST_F(HiddenTempFileTest, IsNamedAfterItsFinalNameAndGoneUnlessMoved)
{
    const std::string finalPath = dir_.File("17341886450-Cam1A.jpg");
    std::string tempPath;
    {
        std::optional<HiddenTempFile> temp = HiddenTempFile::CreateBeside(finalPath);
        ASSERT_TRUE(temp);
        tempPath = temp->Path();
        const std::string name = std::filesystem::path(tempPath).filename().string();
        // The hidden name is a dot, the final name, the process id, a number and .tmp; process
        // 4711 could give .17341886450-Cam1A.jpg.4711.0.tmp.
        EXPECT_TRUE(std::regex_match(name, std::regex(R"(\.17341886450-Cam1A\.jpg\.)" + std::to_string(::getpid())
                                                      + R"(\.\d+\.tmp)")))
            << name;
        EXPECT_EQ(FinalNameOfTempFile(name), "17341886450-Cam1A.jpg");
        EXPECT_EQ(std::filesystem::path(tempPath).parent_path(), dir_.Path());
        std::fputs("image", temp->File());
        ASSERT_TRUE(temp->Close());
        EXPECT_EQ(temp->SizeBytes(), 5);
        HiddenTempFile movedAway = std::move(*temp); // the new owner removes it
    }
    // Both movedAway and the object it was moved from have been destroyed by now, and neither
    // moved the file to a final name.
    EXPECT_TRUE(EntriesIn(dir_.Path()).empty());

    // temp is still alive when the folder is listed below, so the single entry shows that the move
    // itself takes the hidden name away, not the destructor.
    HiddenTempFile temp = WrittenTempFile(finalPath, "image");
    ASSERT_EQ(temp.MoveToFreeName(finalPath), HiddenTempFile::MoveResult::kMoved);
    EXPECT_EQ(EntriesIn(dir_.Path()), std::vector<std::string>{"17341886450-Cam1A.jpg"});
    EXPECT_EQ(ReadText(finalPath), "image");
}

TEST_F(HiddenTempFileTest, MoveToAFreeNameNeverReplacesAnExistingEntry)
{
    // Holds what the links point at. Following a link would change target.jpg or create absent.jpg
    // here, and both are checked after each move.
    const std::string outside = dir_.File("outside");
    std::filesystem::create_directory(outside);
    std::ofstream(outside + "/target.jpg") << "kept";
    struct Case {
        const char* kind;
        std::function<void(const std::string& path)> make;
    };
    const Case cases[] = {
        {"file", [](const std::string& path) { std::ofstream(path) << "kept"; }},
        {"folder", [](const std::string& path) { std::filesystem::create_directory(path); }},
        {"link to a file", [&](const std::string& path) { std::filesystem::create_symlink(outside + "/target.jpg", path); }},
        {"dangling link", [&](const std::string& path) { std::filesystem::create_symlink(outside + "/absent.jpg", path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string taken = dir_.File("taken.jpg");
        // The entry appears after the name was found free, as another writer's would.
        HiddenTempFile temp = WrittenTempFile(taken, "new image");
        c.make(taken);
        // symlink_status looks at the entry itself. A plain status would follow the link and
        // report the dangling one as not found.
        const auto before = std::filesystem::symlink_status(taken).type();

        EXPECT_EQ(temp.MoveToFreeName(taken), HiddenTempFile::MoveResult::kNameTaken);
        EXPECT_EQ(std::filesystem::symlink_status(taken).type(), before);
        EXPECT_EQ(ReadText(outside + "/target.jpg"), "kept");
        EXPECT_FALSE(std::filesystem::exists(outside + "/absent.jpg"));
        // True for the plain file alone, as links are not followed here; the other kinds have no
        // text of their own to compare.
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(taken))) {
            EXPECT_EQ(ReadText(taken), "kept");
        }

        // A refused move leaves the temporary file whole and still owned, so the same object can
        // be moved to another name.
        ASSERT_EQ(temp.MoveToFreeName(dir_.File("free.jpg")), HiddenTempFile::MoveResult::kMoved);
        EXPECT_EQ(ReadText(dir_.File("free.jpg")), "new image");
        std::filesystem::remove(dir_.File("free.jpg"));
        // For a link this removes the link and not its target, so outside/target.jpg survives for
        // the next case.
        std::filesystem::remove_all(taken);
    }
    EXPECT_EQ(EntriesIn(dir_.Path()), std::vector<std::string>{"outside"});
}

TEST_F(HiddenTempFileTest, CreationNeverOpensAnExistingEntryAndFailsWithoutAFolder)
{
    EXPECT_FALSE(HiddenTempFile::CreateBeside(dir_.File("missing/Cam1A.jpg")));
    // A path ending in a slash has no file name to build the hidden name from.
    EXPECT_FALSE(HiddenTempFile::CreateBeside(dir_.Path() + "/"));
    EXPECT_TRUE(EntriesIn(dir_.Path()).empty());

    // Names of this process taken ahead by links (as a hostile local user might): each
    // is stepped over, none is followed.
    const std::string target = dir_.File("target");
    std::ofstream(target) << "kept";
    // The probe reveals the process id and the number now in use, from which the names likely to
    // be tried next are built.
    std::optional<HiddenTempFile> probe = HiddenTempFile::CreateBeside(dir_.File("Cam1A.jpg"));
    ASSERT_TRUE(probe);
    const std::string probeName = std::filesystem::path(probe->Path()).filename().string();
    probe.reset();
    // The search starts at the last digit of the number, just before .tmp, and runs back to the
    // dot in front of it. In .Cam1A.jpg.4711.0.tmp (21 characters) it starts at index 16 and finds
    // the dot at 15; starting at the end would find the dot of .tmp.
    const size_t dot = probeName.rfind('.', probeName.size() - 5);
    // stoul stops at the first character that is no digit, so "0.tmp" reads as 0.
    const unsigned next = static_cast<unsigned>(std::stoul(probeName.substr(dot + 1)));
    const std::string prefix = dir_.File(probeName.substr(0, dot + 1));
    // Takes three numbers in a row: after a probe numbered 0, these are 1, 2 and 3.
    for (unsigned n = next + 1; n < next + 4; ++n)
        std::filesystem::create_symlink(target, prefix + std::to_string(n) + ".tmp");

    std::optional<HiddenTempFile> temp = HiddenTempFile::CreateBeside(dir_.File("Cam1A.jpg"));
    ASSERT_TRUE(temp);
    EXPECT_FALSE(std::filesystem::is_symlink(temp->Path()));
    std::fputs("image", temp->File());
    ASSERT_TRUE(temp->Close());
    EXPECT_EQ(ReadText(target), "kept");
}

TEST(TempFileName, OnlyTheExactPatternGivesAFinalName)
{
    struct Case {
        const char* entry;
        std::optional<std::string_view> finalName;
    };
    // One leading dot is stripped, then .tmp and two dotted numbers from the end. That leaves .x
    // of ..x.1.2.tmp, but nothing of ..4711.0.tmp, which is therefore refused.
    const Case cases[] = {
        {".Cam1A.jpg.4711.0.tmp", "Cam1A.jpg"},
        {".17341886450-Cam1A.jpg.12.345.tmp", "17341886450-Cam1A.jpg"},
        {"..x.1.2.tmp", ".x"},
        {"Cam1A.jpg.4711.0.tmp", std::nullopt},   // not hidden
        {".Cam1A.jpg.4711.tmp", std::nullopt},    // one number
        {".Cam1A.jpg.47a1.0.tmp", std::nullopt},  // not digits
        {".Cam1A.jpg.4711..tmp", std::nullopt},   // empty number
        {".Cam1A.jpg.4711.0.tmp~", std::nullopt}, // another ending
        {".Cam1A.jpg.4711.0.TMP", std::nullopt},
        {"..4711.0.tmp", std::nullopt},           // no name
        {".tmp", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FinalNameOfTempFile(c.entry), c.finalName) << c.entry;
}

TEST(ReplacedFilePath, FollowsLinksToTheFileThatIsReplaced)
{
    TempDir dir;
    std::filesystem::create_directories(dir.File("web/img"));
    // A relative target counts from the folder of the link. The result is joined as text and keeps
    // its "..", hence web/../web/img/cam.jpg below.
    std::filesystem::create_symlink("../web/img/cam.jpg", dir.File("web/relative.jpg"));
    std::filesystem::create_symlink(dir.File("web/relative.jpg"), dir.File("absolute.jpg"));
    std::filesystem::create_symlink(dir.File("loop-b"), dir.File("loop-a"));
    std::filesystem::create_symlink(dir.File("loop-a"), dir.File("loop-b"));
    // Neither plain.jpg nor cam.jpg exists: the path is found without the file having to be there.
    EXPECT_EQ(ReplacedFilePath(dir.File("plain.jpg")), dir.File("plain.jpg"));
    EXPECT_EQ(ReplacedFilePath(dir.File("web/relative.jpg")), dir.File("web/../web/img/cam.jpg"));
    EXPECT_EQ(ReplacedFilePath(dir.File("absolute.jpg")), dir.File("web/../web/img/cam.jpg"));
    // Two links pointing at each other never reach a file, so the search has to give up and return
    // no path.
    EXPECT_EQ(ReplacedFilePath(dir.File("loop-a")), std::nullopt);
}

} // namespace
