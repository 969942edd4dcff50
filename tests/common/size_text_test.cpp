/*
 * Checks how byte counts and time spans are turned into text for people to read.
 */
#include "common/size_text.h"

#include <gtest/gtest.h>

TEST(FormatSizeText, ChoosesTheUnitByThresholdsOfAThousand)
{
    struct Case {
        double bytes;
        const char* text;
    };
    // Units divide by 1024 but change at 1000, so 1000 * 1024 bytes read as 1000 / 1024 = 0.98 MB.
    // Beyond TB there is no larger unit, and negative sizes show as zero.
    const Case cases[] = {
        {0, "0.00 KB"},
        {500, "0.49 KB"},
        {1000.0 * 1024 - 1, "1000.00 KB"},
        {1000.0 * 1024, "0.98 MB"},
        {1500000, "1.43 MB"},
        {1000.0 * 1024 * 1024, "0.98 GB"},
        {1000.0 * 1024 * 1024 * 1024, "0.98 TB"},
        {5.0 * 1024 * 1024 * 1024 * 1024 * 1024, "5120.00 TB"},
        {-4096, "0.00 KB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatSizeText(c.bytes), c.text) << c.bytes;
}

TEST(FormatDuration, SplitsTheSpanIntoDaysHoursMinutesSeconds)
{
    struct Case {
        double intervalMs;
        double count;
        const char* text;
    };
    // The span is interval times count: 1500 ms * 61 is 91.5 s, shown as 1min 31sec with the
    // fraction dropped.
    const Case cases[] = {
        {1000, 125, "0days 0hr 2min 5sec"},
        {1000, 86400, "1days 0hr 0min 0sec"},
        {1500, 61, "0days 0hr 1min 31sec"},
        {60000, 62, "0days 1hr 2min 0sec"},
        {1000, 0, "0days 0hr 0min 0sec"},
        {750, 400, "0days 0hr 5min 0sec"},
        {1000, 86400.0 * 3 + 3600 * 5 + 60 * 7 + 9, "3days 5hr 7min 9sec"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDuration(c.intervalMs, c.count), c.text) << c.intervalMs << " x " << c.count;
}
