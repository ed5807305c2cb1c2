#include "ui/window_rules.h"

#include <gtest/gtest.h>

TEST(SavedPlacement, UsedOnlyWithTwoHundredByOneTwentyOverlap) {
    const PixelRect work{0, 0, 1920, 1040};
    struct Case {
        PixelRect saved;
        bool used;
    } cases[] = {
        {{100, 100, 1280, 860}, true},                  // wholly inside
        {{1720, 920, 2900, 1680}, true},                // exactly 200 x 120 inside
        {{1721, 920, 2901, 1680}, false},               // 199 wide
        {{1720, 921, 2900, 1681}, false},               // 119 high
        {{-980, -640, 200, 120}, true},                 // 200 x 120 at the top-left corner
        {{-981, -640, 199, 120}, false},
        {{3000, 100, 4180, 860}, false},                // on a monitor that is gone
        {{0, 0, 0, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(saved_placement_usable(c.saved, work), c.used)
            << c.saved.left << "," << c.saved.top << " " << c.saved.right << "," << c.saved.bottom;
}

TEST(SavedPlacement, RecordedOnlyFromFourHundredByThreeHundred) {
    EXPECT_TRUE(placement_worth_recording({10, 10, 410, 310}));
    EXPECT_FALSE(placement_worth_recording({10, 10, 409, 310}));
    EXPECT_FALSE(placement_worth_recording({10, 10, 410, 309}));
}

TEST(ScreenScale, RoundsAsMulDiv) {
    struct Case {
        int n, dpi, want;
    } cases[] = {{46, 96, 46}, {46, 144, 69}, {46, 192, 92}, {5, 144, 8},  {1, 144, 2},
                 {3, 120, 4},  {-5, 144, -8}, {1180, 144, 1770}, {760, 192, 1520}, {0, 192, 0}};
    for (const Case& c : cases) EXPECT_EQ(scale_for_dpi(c.n, c.dpi), c.want) << c.n << " at " << c.dpi;
}

TEST(CaptionButtons, ThirdsMinimiseMaximiseClose) {
    const PixelRect buttons{1042, 16, 1180, 48};  // 3 x 46 at 96 DPI
    EXPECT_EQ(caption_button_at(buttons, 1042, 16), 0);
    EXPECT_EQ(caption_button_at(buttons, 1087, 47), 0);
    EXPECT_EQ(caption_button_at(buttons, 1088, 30), 1);
    EXPECT_EQ(caption_button_at(buttons, 1134, 30), 2);
    EXPECT_EQ(caption_button_at(buttons, 1179, 30), 2);
    EXPECT_EQ(caption_button_at(buttons, 1180, 30), -1);
    EXPECT_EQ(caption_button_at(buttons, 1041, 30), -1);
    EXPECT_EQ(caption_button_at(buttons, 1100, 48), -1);
    // A rectangle that does not divide by three leaves the remainder to the close button.
    EXPECT_EQ(caption_button_at({0, 0, 8, 10}, 7, 5), 2);
    EXPECT_EQ(caption_button_at({0, 0, 2, 10}, 1, 5), -1);
}

TEST(PopupHeader, LogoSideBetweenTwentyEightAndFortyEight) {
    struct Case {
        int band, dpi, want;
    } cases[] = {{48, 96, 32}, {64, 96, 48}, {90, 96, 48}, {44, 96, 28}, {20, 96, 28},
                 {50, 96, 34}, {72, 144, 48}, {96, 144, 72}, {40, 192, 56}};
    for (const Case& c : cases) EXPECT_EQ(header_logo_side(c.band, c.dpi), c.want) << c.band << " at " << c.dpi;
}

TEST(Splitter, ListWidthFollowsTheMouseWithinBounds) {
    EXPECT_EQ(splitter_list_width(556, 1180, 96), 400);  // mouse minus the list's left edge
    EXPECT_EQ(splitter_list_width(200, 1180, 96), 220);  // never narrower than 220
    EXPECT_EQ(splitter_list_width(1100, 1180, 96), 1180 - 32 - 280);
    // In a window too narrow for both bounds the upper one wins.
    EXPECT_EQ(splitter_list_width(300, 500, 96), 500 - 32 - 280);
    EXPECT_EQ(splitter_list_width(834, 1770, 144), 600);
}

TEST(PlacePopup, BesideTheMainWindowInsideTheWorkArea) {
    const PixelRect work{0, 0, 1920, 1080};
    // Room on the right: 12 px gap, same top.
    EXPECT_EQ(popup_spot({100, 50, 900, 650}, 400, 300, work, {}, 96), (PopupSpot{912, 50}));
    // No room on the right, room on the left.
    EXPECT_EQ(popup_spot({600, 50, 1700, 650}, 400, 300, work, {}, 96), (PopupSpot{188, 50}));
    // Room on neither side: against the right edge of the work area.
    EXPECT_EQ(popup_spot({200, 50, 1700, 650}, 400, 300, work, {}, 96), (PopupSpot{1520, 50}));
    // Too tall for the space below the main window's top: lifted to the bottom, never above the top.
    EXPECT_EQ(popup_spot({100, 900, 900, 1000}, 400, 300, work, {}, 96), (PopupSpot{912, 780}));
    EXPECT_EQ(popup_spot({100, 900, 900, 1000}, 400, 1200, work, {}, 96), (PopupSpot{912, 0}));
    // Scaled gap at 144 DPI.
    EXPECT_EQ(popup_spot({0, 0, 800, 600}, 400, 300, work, {}, 144), (PopupSpot{818, 0}));
}

TEST(PlacePopup, StepsPastOpenPopups) {
    const PixelRect work{0, 0, 1920, 1080};
    const PixelRect main{100, 50, 900, 650};
    // One overlapping popup: 32 px lower.
    EXPECT_EQ(popup_spot(main, 400, 300, work, {{912, 50, 1312, 70}}, 96), (PopupSpot{912, 82}));
    // Still overlapping after one step: another step.
    EXPECT_EQ(popup_spot(main, 400, 300, work, {{912, 50, 1312, 100}}, 96), (PopupSpot{912, 114}));
    // Past the bottom: back to the top, 32 px further right.
    EXPECT_EQ(popup_spot({100, 780, 900, 1000}, 400, 300, work, {{912, 780, 1312, 1080}}, 96), (PopupSpot{944, 0}));
    // ... and past the right edge: the left edge.
    EXPECT_EQ(popup_spot({100, 780, 1510, 1000}, 400, 300, work, {{1520, 780, 1920, 1080}}, 96), (PopupSpot{0, 0}));
    // A popup that covers everything: six shifts, then the seventh spot is taken as it is.
    EXPECT_EQ(popup_spot(main, 400, 300, work, {{0, 0, 1920, 1080}}, 96), (PopupSpot{912, 50 + 6 * 32}));
}

TEST(MessageLoop, DeleteKeyAndWindowClasses) {
    EXPECT_TRUE(delete_key_for_letters(L"ListBox"));
    EXPECT_TRUE(delete_key_for_letters(L"Button"));
    EXPECT_FALSE(delete_key_for_letters(L"Edit"));
    EXPECT_FALSE(delete_key_for_letters(L"EDIT"));
    EXPECT_FALSE(delete_key_for_letters(L"combobox"));
    EXPECT_FALSE(delete_key_for_letters(L"RichEdit20W"));
    EXPECT_TRUE(delete_key_for_letters(L"RICHEDIT50W"));  // the substring test is case-sensitive
    EXPECT_TRUE(delete_key_for_letters(L"EditPlus"));

    EXPECT_TRUE(is_program_class(L"PennartMain"));
    EXPECT_TRUE(is_program_class(L"PennartWrite"));
    EXPECT_FALSE(is_program_class(L"pennartMain"));
    EXPECT_FALSE(is_program_class(L"Pennar"));
    EXPECT_FALSE(is_program_class(L"#32770"));

    EXPECT_TRUE(is_browser_class(L"Chrome_WidgetWin_1"));
    EXPECT_TRUE(is_browser_class(L"Intermediate D3D Window"));
    EXPECT_FALSE(is_browser_class(L"PennartMain"));
}

TEST(SingleLineField, PastesLineBreaksAndTabsAsSpaces) {
    EXPECT_EQ(paste_as_one_line(L"one\r\ntwo\tthree\nfour\r"), L"one  two three four ");
    EXPECT_EQ(paste_as_one_line(L""), L"");
}

TEST(StatusLine, ProgressTextsAndTheirTails) {
    EXPECT_TRUE(is_progress_status(L"Checking the mailbox."));
    EXPECT_TRUE(is_progress_status(L"Sending."));
    EXPECT_TRUE(is_progress_status(L"Refreshing paymail."));
    EXPECT_TRUE(is_progress_status(L"Reading"));
    EXPECT_FALSE(is_progress_status(L"Mailbox checked."));
    EXPECT_FALSE(is_progress_status(L"checking the mailbox."));
    EXPECT_FALSE(is_progress_status(L"Check"));
    EXPECT_FALSE(is_progress_status(L""));
    EXPECT_EQ(strip_progress_tail(L"Sending."), L"Sending");
    EXPECT_EQ(strip_progress_tail(L"Checking the mailbox. . .  "), L"Checking the mailbox");
    EXPECT_EQ(strip_progress_tail(L"..."), L"");
}
