#include "ostrevo/shell/command_line.h"

#include <gtest/gtest.h>

TEST(CommandLine, JoinsBaseNameAndArguments)
{
    EXPECT_EQ(JoinCommandLine("/opt/my-tools/bin/ostrevo", {"-m", "x"}), "ostrevo -m x");
    EXPECT_EQ(JoinCommandLine("ostrevo", {}), "ostrevo");
}

TEST(CommandLine, OptionMStartsHidden)
{
    struct Case {
        const char* line;
        bool hidden;
    };
    const Case cases[] = {
        {"ostrevo", false},
        {"ostrevo -m", true},
        {"ostrevo -M", true},
        {"ostrevo /M", true},
        {"ostrevo /m", true},
        {"ostrevo - m", true},       // blanks inside a piece are removed
        {"ostrevo --m", true},       // a run of cuts is one cut
        {"ostrevo -x -m", true},     // an unknown option before it does not matter
        {"ostrevo -mx", false},      // a piece that only begins with the letter
        {"ostrevo -max", false},
        {"ostrevo - -m", false},     // the empty piece between the dashes ends the reading
        {"ostrevo -m - ", true},     // the reading ends after the option was seen
        {"my-ostrevo", false},       // a dash in the program name cuts it, harmlessly
        {"my-m ostrevo", false},     // "m ostrevo" is not the option
        {"m-m", true},               // the piece after the program's own dash reads "m"
        {"ostrevo -", false},
        {"ostrevo m", false},        // no cut, no option
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadStartHidden(c.line), c.hidden) << '"' << c.line << '"';
}
