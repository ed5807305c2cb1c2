/*
 * Checks the installer's decisions as plain functions: reading the command line, quoting
 * arguments, placing and scaling the window's parts, finding the option row under a point, and
 * choosing error texts and sizes. Nothing here opens a window or touches a file; each test passes
 * values in and compares what comes back. Layouts are worked out for a DPI, with 96 as the
 * unscaled case, and the row lookup takes the finished layout together with the same DPI. The
 * expected numbers are exact pixels, so a moved control has to be changed here too.
 */
#include "installer/setup_rules.h"

#include <gtest/gtest.h>

namespace {

// One command line, without the program's own path, and what it must be read as. An empty folder
// means that none was given.
struct ArgsCase {
    std::vector<std::wstring> args;
    bool silent;
    bool uninstall;
    std::wstring folder;
};

// Switch letters match in either case, but "-S" is not "/S". Of two folders the last one wins, and
// closing slashes, backslashes or a stray quote are cut from its end.
TEST(SetupCommandLine, SwitchesAreWholeArguments) {
    const ArgsCase cases[] = {
        {{L"/S"}, true, false, L""},
        {{L"/s"}, true, false, L""},
        {{L"/SILENT"}, true, false, L""},
        {{L"/Silent"}, true, false, L""},
        {{L"-S"}, false, false, L""},
        {{L"/uninstall"}, false, true, L""},
        {{L"--uninstall"}, false, true, L""},
        {{L"/S", L"/uninstall"}, true, true, L""},
        // a quoted folder as CommandLineToArgvW returns it: the escaped closing quote stays in the value
        {{L"/S", L"/D=D:\\Apps\\Quillet Mail\""}, true, false, L"D:\\Apps\\Quillet Mail"},
        {{L"/S", L"/D=D:\\Apps\\Quillet Mail\\"}, true, false, L"D:\\Apps\\Quillet Mail"},
        // unquoted, the value ends at the first space
        {{L"/S", L"/D=D:\\Apps\\Quillet", L"Mail"}, true, false, L"D:\\Apps\\Quillet"},
        {{L"/S", L"/D="}, true, false, L""},
        {{L"/d=C:\\x//"}, false, false, L"C:\\x"},
        {{L"/d=C:\\lower", L"/D=C:\\upper"}, false, false, L"C:\\upper"},
        // switches inside a longer argument or a path count for nothing
        {{L"/D=C:/stuff"}, false, false, L"C:/stuff"},
        {{L"/D=C:\\old\\uninstall"}, false, false, L"C:\\old\\uninstall"},
        {{L"C:\\x/uninstall"}, false, false, L""},
        {{L"/Sx"}, false, false, L""},
        {{}, false, false, L""},
    };
    for (const ArgsCase& c : cases) {
        SetupCommand cmd = parse_setup_args(c.args);
        std::wstring joined;
        for (const auto& a : c.args) joined += a + L" ";
        // Names the failing row in the output. Each wide character is narrowed one by one, which
        // only works because the rows are plain ASCII.
        SCOPED_TRACE(std::string(joined.begin(), joined.end()));
        EXPECT_EQ(cmd.silent, c.silent);
        EXPECT_EQ(cmd.uninstall, c.uninstall);
        EXPECT_EQ(cmd.folder, c.folder);
        EXPECT_FALSE(cmd.finish_removal);
    }
}

TEST(SetupCommandLine, FinishRemovalTakesAProcessIdAndAFolder) {
    SetupCommand cmd = parse_setup_args({L"--finish-removal", L"1234", L"C:\\Users\\a b\\Quillet Mail\\"});
    EXPECT_TRUE(cmd.finish_removal);
    EXPECT_EQ(cmd.wait_pid, 1234u);
    EXPECT_EQ(cmd.folder, L"C:\\Users\\a b\\Quillet Mail");
    // The process id must be all digits and not empty, the folder must not be empty, and the
    // switch counts only as the first argument: the last row has a good id and folder but starts
    // with /S.
    for (auto args : std::vector<std::vector<std::wstring>>{{L"--finish-removal", L"12x", L"C:\\a"},
                                                            {L"--finish-removal", L"", L"C:\\a"},
                                                            {L"--finish-removal", L"12", L""},
                                                            {L"/S", L"--finish-removal", L"12", L"C:\\a"}})
        EXPECT_FALSE(parse_setup_args(args).finish_removal);
}

TEST(SetupCommandLine, QuotedArgumentsSurviveTheArgvRules) {
    EXPECT_EQ(quote_argument(L"C:\\plain"), L"C:\\plain");
    EXPECT_EQ(quote_argument(L"C:\\a b"), L"\"C:\\a b\"");
    // A backslash right before the closing quote has to be doubled. Left single, it would escape
    // that quote and the argument would run on into the next one.
    EXPECT_EQ(quote_argument(L"C:\\a b\\"), L"\"C:\\a b\\\\\"");
    EXPECT_EQ(quote_argument(L"say \"hi\""), L"\"say \\\"hi\\\"\"");
    // An empty argument needs its pair of quotes, or it would vanish from the command line and
    // shift those after it.
    EXPECT_EQ(quote_argument(L""), L"\"\"");
}

TEST(SetupLayoutTest, NominalAndScaledSizes) {
    SetupLayout l = layout_for_dpi(96);
    EXPECT_EQ(l.client_width, 800);
    EXPECT_EQ(l.client_height, 820);
    EXPECT_EQ(l.text_left, 190);
    EXPECT_EQ(l.folder_width, 566);
    EXPECT_EQ(l.browse_left, 620);
    EXPECT_EQ(l.hint_top, 366);
    EXPECT_EQ(l.rows_top, 402);
    EXPECT_EQ(l.status_top, 704);
    EXPECT_EQ(l.info_top, 576);
    EXPECT_EQ(l.progress_top, 730);
    EXPECT_EQ(l.action_left, 270);
    EXPECT_EQ(l.action_top, 744);
    // The button runs from 270 to 530 in a width of 800, which leaves 270 on both sides.
    EXPECT_EQ(l.action_left + l.action_width, 530);
    EXPECT_EQ(l.action_top + l.action_height, 800);
    EXPECT_EQ(l.browse_left + l.browse_width, 760);
    EXPECT_EQ(l.folder_top + l.folder_height, 344);

    SetupLayout big = layout_for_dpi(144);
    // The scaled parts add up to 285, the same as 190 * 1.5.
    EXPECT_EQ(big.text_left, 192 + 60 + 33);
    EXPECT_EQ(big.client_width, 1200);
    EXPECT_EQ(big.client_height, 1230);
    EXPECT_EQ(big.action_top, 1230 - 30 - 84);

    // A client size passed in replaces the nominal one: the browse button keeps its distance from
    // the right edge (900 - 180 = 720) and the action button from the bottom (700 - 76 = 624).
    SetupLayout real = layout_for_dpi(96, 900, 700);
    EXPECT_EQ(real.browse_left, 900 - 40 - 140);
    EXPECT_EQ(real.action_top, 700 - 20 - 56);
}

TEST(SetupLayoutTest, OptionBandsAndProgressFill) {
    SetupLayout l = layout_for_dpi(96);
    // Three rows of 38 pixels start at 402, so y 439 is still row 0, 440 is row 1 and 516 is past
    // the last. Across, 40 and 560 both still count as inside.
    EXPECT_EQ(option_row_at(l, 96, 560, 402), 0);
    EXPECT_EQ(option_row_at(l, 96, 561, 402), -1);
    EXPECT_EQ(option_row_at(l, 96, 100, 440), 1);
    EXPECT_EQ(option_row_at(l, 96, 40, 439), 0);
    EXPECT_EQ(option_row_at(l, 96, 40, 515), 2);
    EXPECT_EQ(option_row_at(l, 96, 40, 516), -1);
    EXPECT_EQ(option_row_at(l, 96, 39, 402), -1);
    EXPECT_EQ(option_row_at(l, 96, 100, 401), -1);
    // The band scales with the DPI: 560 * 1.5 = 840 is still its last column, and 402 * 1.5 = 603
    // its first line.
    EXPECT_EQ(option_row_at(layout_for_dpi(144), 144, 60 + 780, 603), 0);

    EXPECT_EQ(progress_fill_width(720, 50), 360);
    EXPECT_EQ(progress_fill_width(720, 0), 0);
    EXPECT_EQ(progress_fill_width(720, 100), 720);
    // 721 * 33 / 100 is 237.93; the fraction is dropped.
    EXPECT_EQ(progress_fill_width(721, 33), 237);
}

TEST(SetupTexts, WriteErrorsAndSizes) {
    struct Case {
        unsigned long error;
        bool missing, read_only;
        std::wstring text;
    } cases[] = {
        {0, true, false, L"This setup is incomplete. Download it again."},
        {5, false, true, L"QuilletMail.exe is read-only."},
        {5, false, false, L"This folder cannot be written."},
        {32, false, false, L"Quillet Mail is currently open, close it first"},
        {33, false, false, L"Quillet Mail is currently open, close it first"},
        {1224, false, false, L"Quillet Mail is currently open, close it first"},
        {39, false, false, L"Not enough disk space."},
        {112, false, false, L"Not enough disk space."},
        {29, false, false, L"Failed to write QuilletMail.exe."},
    };
    // Error 5 has two texts, told apart by the read-only flag, and a code without a text of its
    // own falls back to naming the file.
    for (const Case& c : cases) EXPECT_EQ(setup_write_error_text(c.error, c.missing, c.read_only, L"QuilletMail.exe"), c.text);
    EXPECT_EQ(size_in_kb(0), 0u);
    EXPECT_EQ(size_in_kb(1024), 1u);
    EXPECT_EQ(size_in_kb(1025), 2u);
    // A size above 32 bits must be divided before it is narrowed: 3 * 2^32 bytes are 12582912 KB.
    // A started kilobyte counts as a whole one, as 1025 above shows.
    EXPECT_EQ(size_in_kb(0x100000000ull * 3), 3u * 4096u * 1024u);
}

TEST(SetupScale, RoundsLikeMulDiv) {
    EXPECT_EQ(setup_scale(22, 144), 33);
    EXPECT_EQ(setup_scale(5, 120), 6);   // 6.25
    EXPECT_EQ(setup_scale(2, 120), 3);   // 2.5 rounds away from zero
    // -2.5 goes to -3, so negative values mirror positive ones; adding a half and rounding down
    // would give -2.
    EXPECT_EQ(setup_scale(-2, 120), -3);
    EXPECT_EQ(setup_scale(800, 96), 800);
}

}  // namespace
