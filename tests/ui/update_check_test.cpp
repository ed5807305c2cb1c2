/*
 * Checks how version texts become comparable build numbers and how such a number is found in the
 * text of a web page.
 */
#include "ui/update_check.h"

#include <gtest/gtest.h>

namespace {

TEST(UpdateCheck, VersionNumber) {
    struct Case {
        const char* text;
        int number;
    } cases[] = {
        {"0.003", 3}, {"0.3", 300},  {"1.2", 1200}, {"0.0035", 3}, {"0.03", 30}, {"2.", 2000},
        {".5", 500},  {"0.004", 4},  {"", -1},      {"3", -1},     {"a.1", -1},  {"1x.2", -1},
        {"0.0.9", 0}, {"12.345", 12345},
    };
    // The number is the whole part times 1000 plus three decimals, padded with zeros: "0.3" gives
    // 300. Further decimals are dropped, so "0.0035" gives 3. A missing point or a non-digit
    // before it gives -1.
    for (const Case& c : cases) EXPECT_EQ(version_number(c.text), c.number) << "'" << c.text << "'";
}

TEST(UpdateCheck, MarkerScanTakesTheLastValidNumberVersionLast) {
    struct Case {
        const char* page;
        int build;
    } cases[] = {
        {"<p>Version 0.004</p>", 4},
        {"<p>Version 0.003</p>", 3},
        {"Current build: 0.002", 2},
        {"Current build=0.010 ... Version 0.005", 5},  // Version is scanned after Current build
        {"Version 0.005 ... Current build = 0.010", 5},
        {"Version beta, then Version: 0.007", 7},        // letters after the marker are skipped
        {"Version 0.006 and later Version 0.004", 4},   // the last one wins
        {"Version", -1},
        {"Version   :: ", -1},
        {"no markers 0.009", -1},
        {"", -1},
    };
    // A marker without a number after it does not count, and a page without any valid number gives
    // -1.
    for (const Case& c : cases) EXPECT_EQ(announced_build(c.page), c.build) << c.page;
}

}  // namespace
