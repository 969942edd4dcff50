// The user manual: the built HTML file beside each program, self-contained, with every
// section of the manual; and the opener's message when the manual is not there.

#include "ostrevo/windows/manual.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads the built manual of each program as plain text and searches it for the pieces it must and
// must not contain, then checks the path rule and the opener's warning. ManualPath links the two
// halves: the built files are looked up through it, and the missing-manual cases put a folder, or
// nothing, at the path it gives. ReadText returns an empty string for a file that cannot be
// opened, so a search for required text then fails.
std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class BuiltManual : public ::testing::TestWithParam<const char*> {};

TEST_P(BuiltManual, StandsBesideTheProgramWithEverySection)
{
    const std::string path = ManualPath(std::string(OSTREVO_BINARY_DIR) + "/bin/" + GetParam());
    // Stops here if the file is absent, with its path in the output, instead of failing once for
    // each heading below.
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
    const std::string html = ReadText(path);
    EXPECT_NE(html.find("<title>Ostrevo user manual</title>"), std::string::npos);
    // The closing tag is part of the searched text, so the same words in a link or a paragraph do
    // not count as the heading.
    for (const char* heading : {">Ostrevo user manual</h1>", ">Starting the programs</h2>", ">The main window</h2>",
                                ">The tray icon</h2>", ">Settings and where they live</h2>",
                                ">The archive and its retention</h2>", ">The viewer</h2>", ">Stopping</h2>",
                                ">Troubleshooting</h2>"})
        EXPECT_NE(html.find(heading), std::string::npos) << heading;
    EXPECT_NE(html.find("<table>"), std::string::npos);
    EXPECT_NE(html.find("<pre><code>make run"), std::string::npos);
}

TEST_P(BuiltManual, NeedsNoOtherFile)
{
    const std::string html = ReadText(ManualPath(std::string(OSTREVO_BINARY_DIR) + "/bin/" + GetParam()));
    // Requires an embedded image first; the two searches below look for absent text and would pass
    // on an empty string too.
    EXPECT_NE(html.find("src=\"data:image/png;base64,"), std::string::npos);
    EXPECT_EQ(html.find("src=\"../"), std::string::npos);
    EXPECT_EQ(html.find("<link"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Programs, BuiltManual, ::testing::Values("ostrevo", "viewer"));

TEST(Manual, PathIsTheProgramsWithHtml)
{
    // The suffix is added to the whole program path, and the result is the same whether or not
    // such a file exists.
    EXPECT_EQ(ManualPath("/usr/local/bin/ostrevo"), "/usr/local/bin/ostrevo.html");
}

// What stands where the manual should be.
struct MissingCase {
    const char* name;
    // With true, something does exist at the manual's path, so a mere test for existence would not
    // be enough to notice that the manual is missing.
    bool folderInItsPlace;
};

class MissingManual : public ::testing::TestWithParam<MissingCase> {};

TEST_P(MissingManual, IsToldOnceWithItsPath)
{
    TempDir dir;
    const std::string program = dir.Path() + "/ostrevo";
    if (GetParam().folderInItsPlace)
        std::filesystem::create_directory(ManualPath(program));
    RecordingMessages messages;

    EXPECT_FALSE(OpenManual(program, messages));

    const std::vector<ShownMessage> shown = messages.Shown();
    // Must hold before shown[0] is read.
    ASSERT_EQ(shown.size(), 1u);
    // Searched for as a part, so the message may say more around this sentence.
    EXPECT_NE(shown[0].text.find("The manual " + program + ".html is missing."), std::string::npos) << shown[0].text;
    EXPECT_EQ(shown[0].caption, "Manual");
    EXPECT_EQ(shown[0].icon, MessageIcon::Warning);
}

// The generator turns each name into a test name suffix, so names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, MissingManual,
                         ::testing::Values(MissingCase{"NoFile", false}, MissingCase{"FolderInItsPlace", true}),
                         [](const ::testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.name); });

} // namespace
