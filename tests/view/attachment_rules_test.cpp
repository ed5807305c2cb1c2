/*
 * Checks by table and by single calls the rules for attachments: the name and type checks say
 * whether one is refused, and attachment_label builds its text from name and size.
 */
#include "view/attachment_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(AttachmentRules, RefusedNames) {
    struct Case {
        const char* name;
        bool refused;
    };
    // A refused extension counts anywhere after the first dot, in either case, even behind
    // trailing dots and spaces. The text before the first dot does not count: exe.pdf passes,
    // report.exe.pdf is refused.
    const Case cases[] = {
        {"report.pdf", false},       {"report.exe.pdf", true},  {"exe.pdf", false},
        {"noextension", false},      {"x.exe.", true},          {"x.EXE . .", true},
        {"setup.MSI", true},         {"page.htm", true},        {"link.url", true},
        {"disk.iso", true},          {"help.chm", true},        {"tool.appref-ms", true},
        {"archive.mhtml", true},     {"script.psm1", true},     {"photo.jpeg", false},
        {"", false},                 {".exe", true},            {"a..exe", true},
        {"exe", false},              {"notes.txt", false},      {"sheet.xlsx", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_dangerous_extension(c.name), c.refused) << c.name;
}

TEST(AttachmentRules, RefusedTypes) {
    // Upper and lower case in the type make no difference.
    EXPECT_TRUE(is_dangerous_mime("Application/X-MSDownload"));
    EXPECT_TRUE(is_dangerous_mime("text/html"));
    EXPECT_TRUE(is_dangerous_mime("image/svg+xml"));
    EXPECT_TRUE(is_dangerous_mime("application/x-sh"));
    EXPECT_FALSE(is_dangerous_mime("application/pdf"));
    EXPECT_FALSE(is_dangerous_mime("image/png"));
}

TEST(AttachmentRules, ChipLabels) {
    struct Case {
        const char* name;
        int32_t size;
        const char* label;
    };
    // Sizes are cut to whole units: 1048575 / 1024 is just under 1024 and shows as 1023 KB. Below
    // 1024 bytes no size is shown, and an empty name gets a fixed word instead.
    const Case cases[] = {
        {"a.pdf", 1048576, "a.pdf  1 MB"}, {"a.pdf", 1048575, "a.pdf  1023 KB"}, {"a.pdf", 1024, "a.pdf  1 KB"},
        {"a.pdf", 1023, "a.pdf"},          {"", 0, "attachment"},               {"b.zip", 5 * 1048576 + 3, "b.zip  5 MB"},
    };
    for (const Case& c : cases) {
        Attachment a;
        a.name = c.name;
        a.size = c.size;
        EXPECT_EQ(attachment_label(a), c.label);
    }
}

}  // namespace
