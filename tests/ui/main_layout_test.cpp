/*
 * Checks the geometry behind the main window without opening one. compute_main_layout turns window
 * size, DPI, box, mode and selection into a map from control id to an optional rectangle and an
 * optional visibility, plus rectangles for the strips, splitter and view. compute_action_bar
 * places the selected letter's buttons inside an action strip, asking a predicate which controls
 * exist. Expected numbers are pixels at the DPI of the case, so the 96 DPI values are the base
 * from which the others are scaled.
 */
#include "ui/main_layout.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The three caption buttons as the title bar places them: 46 x 32 each at the right end.
UiRect caption_for(int w, int dpi, int tbh) {
    int bw = scale_px(46, dpi) * 3;
    // At 96 DPI and a 50 px title bar the top is 50 - 2 - 32 = 16; the lower bound keeps the
    // buttons 2 px below the window's top when the bar is short.
    int top = std::max(tbh - scale_px(2, dpi) - scale_px(32, dpi), scale_px(2, dpi));
    return {std::max(w - bw, 0), top, w, top + scale_px(32, dpi)};
}

MainLayoutInput window(int w, int h, int dpi) {
    MainLayoutInput in;
    in.width = w;
    in.height = h;
    in.dpi = dpi;
    in.title_bar_h = scale_px(50, dpi);
    in.caption_buttons = caption_for(w, dpi, in.title_bar_h);
    return in;
}

// An unknown id and a control without a rectangle both give all -1, which the tests use to assert
// that nothing was placed.
UiRect at(const MainLayout& l, int id) {
    auto it = l.controls.find(id);
    if (it == l.controls.end() || !it->second.rect) return {-1, -1, -1, -1};
    return *it->second.rect;
}

// -1 unchanged, 0 hidden, 1 shown
int shown(const MainLayout& l, int id) {
    auto it = l.controls.find(id);
    if (it == l.controls.end() || !it->second.visible) return -1;
    return *it->second.visible ? 1 : 0;
}

UiRect xywh(int x, int y, int w, int h) { return ui_rect_xywh(x, y, w, h); }

}  // namespace

// Every control of the default window at 96 and 144 DPI, the smallest window, and 192 DPI.
TEST(MainLayout, PlacesEveryControlForSizeAndDpi) {
    struct Case {
        const char* name;
        int w, h, dpi;
        std::vector<std::pair<int, UiRect>> want;
        UiRect splitter, view;
        // 0 means the case does not check it.
        int identity_right;
    };
    // At 96 DPI the widths add up from the left: 16 margin, 132 buttons and 8 gap, so the list
    // starts at 156; 380 more reach the splitter at 536, 10 wide, and the view runs from 546 to
    // 1180 - 16 = 1164. At 144 DPI these are half as large again: 234, 804, 819.
    const Case cases[] = {
        {"1180x760 at 96",
         1180, 760, 96,
         {{1003, xywh(998, 14, 36, 36)},   {1001, xywh(866, 16, 124, 32)},  {1035, xywh(880, 102, 190, 160)},
          {1015, xywh(398, 64, 32, 32)},   {1024, xywh(436, 64, 90, 32)},   {1025, xywh(534, 64, 90, 32)},
          {1055, xywh(632, 64, 108, 32)},  {1044, xywh(398, 102, 32, 32)},  {1038, xywh(436, 102, 92, 32)},
          {1023, xywh(536, 102, 130, 32)}, {1019, xywh(674, 102, 112, 32)}, {1032, xywh(16, 152, 132, 32)},
          {1004, xywh(16, 192, 132, 32)},  {1026, xywh(16, 232, 132, 32)},  {1005, xywh(16, 272, 132, 32)},
          {1017, xywh(16, 312, 132, 32)},  {1050, xywh(16, 352, 132, 32)},  {1020, xywh(16, 392, 132, 32)},
          {1021, xywh(16, 432, 132, 32)},  {1018, xywh(16, 472, 132, 32)},  {1058, xywh(16, 560, 132, 46)},
          {1052, xywh(16, 614, 132, 32)},  {1008, xywh(156, 152, 380, 520)}, {1037, xywh(172, 680, 32, 32)},
          {1027, xywh(212, 680, 36, 32)},  {1029, xywh(256, 680, 88, 160)}, {1028, xywh(352, 680, 36, 32)},
          {1010, xywh(404, 680, 760, 32)}, {1016, xywh(530, 712, 120, 32)}, {1009, {546, 152, 1164, 672}},
          {kViewHostId, {546, 152, 1164, 672}}},
         {536, 152, 546, 672},
         {546, 152, 1164, 672},
         428},
        {"1770x1140 at 144",
         1770, 1140, 144,
         {{1003, xywh(1497, 21, 54, 54)},   {1001, xywh(1299, 24, 186, 48)},  {1035, xywh(1320, 153, 285, 240)},
          {1015, xywh(597, 96, 48, 48)},    {1024, xywh(654, 96, 135, 48)},   {1025, xywh(801, 96, 135, 48)},
          {1055, xywh(948, 96, 162, 48)},   {1044, xywh(597, 153, 48, 48)},   {1038, xywh(654, 153, 138, 48)},
          {1023, xywh(804, 153, 195, 48)},  {1019, xywh(1011, 153, 168, 48)}, {1032, xywh(24, 228, 198, 48)},
          {1018, xywh(24, 708, 198, 48)},   {1058, xywh(24, 840, 198, 69)},   {1052, xywh(24, 921, 198, 48)},
          {1008, xywh(234, 228, 570, 780)}, {1037, xywh(258, 1020, 48, 48)},  {1027, xywh(318, 1020, 54, 48)},
          {1029, xywh(384, 1020, 132, 240)}, {1028, xywh(528, 1020, 54, 48)}, {1010, xywh(606, 1020, 1140, 48)},
          {1016, xywh(795, 1068, 180, 48)}},
         {804, 228, 819, 1008},
         {819, 228, 1746, 1008},
         642},
        // the smallest window: the header rows keep x >= 436 and the list keeps its default width
        {"1094x700 at 96",
         1094, 700, 96,
         {{1003, xywh(912, 14, 36, 36)},   {1001, xywh(780, 16, 124, 32)},  {1024, xywh(436, 64, 90, 32)},
          {1019, xywh(674, 102, 112, 32)}, {1035, xywh(794, 102, 190, 160)}, {1008, xywh(156, 152, 380, 460)},
          {1010, xywh(404, 620, 674, 32)}, {1016, xywh(487, 652, 120, 32)}},
         {536, 152, 546, 612},
         {546, 152, 1078, 612},
         428},
        {"2360x1520 at 192",
         2360, 1520, 192,
         {{1003, xywh(2068 - 72, 28, 72, 72)}, {1008, xywh(312, 304, 760, 1040)}, {1010, xywh(808, 1360, 1520, 64)},
          {1016, xywh(1060, 1424, 240, 64)}},
         {1072, 304, 1092, 1344},
         {1092, 304, 2328, 1344},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto l = compute_main_layout(window(c.w, c.h, c.dpi));
        for (const auto& [id, r] : c.want) {
            UiRect got = at(l, id);
            EXPECT_EQ(got, r) << "control " << id << " at " << got.left << "," << got.top << " " << got.width()
                              << "x" << got.height();
        }
        EXPECT_EQ(l.splitter_rect, c.splitter);
        EXPECT_EQ(l.view_rect, c.view);
        if (c.identity_right) {
            EXPECT_EQ(l.identity_text_right, c.identity_right);
        }
        EXPECT_TRUE(l.action_strip_rect.empty());
        EXPECT_EQ(l.attachment_strip_rect.height(), 0);
        EXPECT_EQ(l.list_item_height, scale_px(58, c.dpi));
        // The offsets are summed before scaling, at 96 DPI 50 + 8 + 18 = 76; scaling them one by
        // one could round to a different pixel.
        EXPECT_EQ(l.logo_rect, xywh(c.w - scale_px(102, c.dpi), scale_px(50 + 8 + 18, c.dpi), scale_px(48, c.dpi),
                                    scale_px(48, c.dpi)));
    }
}

// At the smallest window the window procedure allows, in the boxes' usual state, every shown
// control lies inside the client area and no two of them overlap.
TEST(MainLayout, SmallestWindowKeepsEveryControlInsideAndApart) {
    for (int dpi : {96, 144, 192})
        for (bool shelves_open : {true, false}) {
            SCOPED_TRACE(testing::Message() << dpi << " DPI, folders " << (shelves_open ? "open" : "closed"));
            MainLayoutInput in = window(scale_px(kMainMinWidth, dpi), scale_px(kMainMinHeight, dpi), dpi);
            in.shelves_open = shelves_open;
            const MainLayout l = compute_main_layout(in);
            std::vector<std::pair<int, UiRect>> placed;
            for (const auto& [id, p] : l.controls) {
                // A control whose visibility is left unchanged counts as shown, so it is checked
                // too; those without a rectangle or explicitly hidden drop out.
                if (!p.rect || (p.visible && !*p.visible)) continue;
                UiRect r = *p.rect;
                // The rectangle of these two includes the drop-down list, 160 high in all at 96
                // DPI, which is not on screen while closed; counting it would report false
                // overlaps.
                if (id == 1035 || id == 1029) r.bottom = r.top + scale_px(32, dpi);  // a combo's closed height
                EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= in.width && r.bottom <= in.height)
                    << "control " << id << " at " << r.left << "," << r.top << " " << r.width() << "x" << r.height()
                    << " in " << in.width << "x" << in.height;
                placed.push_back({id, r});
            }
            for (size_t i = 0; i < placed.size(); ++i)
                for (size_t j = i + 1; j < placed.size(); ++j) {
                    const auto& [a, ra] = placed[i];
                    const auto& [b, rb] = placed[j];
                    if ((a == 1009 && b == kViewHostId) || (a == kViewHostId && b == 1009)) continue;  // one of them shows
                    // Strict comparisons let neighbours share an edge: one that ends at 546 and
                    // one that starts at 546 do not overlap.
                    const bool overlap = ra.left < rb.right && rb.left < ra.right && ra.top < rb.bottom && rb.top < ra.bottom;
                    EXPECT_FALSE(overlap) << "controls " << a << " and " << b;
                }
        }
}

TEST(MainLayout, ListWidthBounds) {
    struct { int w, list_w, want; } cases[] = {
        {1180, 0, 380},    // never set
        {1180, -5, 380},
        {1180, 100, 220},  // at least 220
        {1180, 900, 728},  // leaves 280 for the reading pane
        {600, 380, 180},   // never narrower than 180
        {1180, 500, 500},
    };
    for (auto c : cases) {
        // At 1180 the upper bound works out as 1180 - 16 - 156 - 280 = 728, where the 280 is
        // counted from the list's right edge and so includes the splitter. At 600 the same sum is
        // 148, and the floor of 180 takes over.
        auto in = window(c.w, 760, 96);
        in.list_w = c.list_w;
        auto l = compute_main_layout(in);
        EXPECT_EQ(at(l, 1008).width(), c.want) << c.w << " " << c.list_w;
        EXPECT_EQ(l.splitter_rect.left, 156 + c.want);
    }
}

TEST(MainLayout, HeldBoxAddsTwoRowsAndMovesTheRestDown) {
    auto in = window(1180, 760, 96);
    in.current_box = 1;
    auto l = compute_main_layout(in);
    EXPECT_EQ(shown(l, 1039), 1);
    EXPECT_EQ(shown(l, 1036), 1);
    // The two extra rows take the place of 1017. A row is 40 with its gap, so 1017 moves from 312
    // to 392 and the later rows checked here move by the same 80.
    EXPECT_EQ(at(l, 1039).top, 312);
    EXPECT_EQ(at(l, 1036).top, 352);
    EXPECT_EQ(at(l, 1017).top, 392);
    EXPECT_EQ(at(l, 1050).top, 432);
    EXPECT_EQ(at(l, 1018).top, 552);
    EXPECT_EQ(at(l, 1058).top, 640);

    in.current_box = 0;
    l = compute_main_layout(in);
    EXPECT_EQ(shown(l, 1039), 0);
    EXPECT_EQ(at(l, 1039), (UiRect{-1, -1, -1, -1}));
}

TEST(MainLayout, FoldersShiftTheFilterButtonAndCapTheList) {
    auto in = window(1180, 760, 96);
    in.shelves_open = true;
    in.shelf_count = 7;
    auto l = compute_main_layout(in);
    // Below the button the next row is at 520 + 46 + 8 = 574 and the folder list at 574 + 32 + 8 =
    // 614. The seventh folder adds no height, so 1054 comes at 614 + 144 + 8 = 766.
    EXPECT_EQ(at(l, 1058), xywh(16, 520, 132, 46));  // a row higher than without folders
    EXPECT_EQ(at(l, 1053), xywh(16, 614, 132, 144));  // six rows of 24
    EXPECT_EQ(at(l, 1054), xywh(16, 766, 132, 32));
    EXPECT_EQ(shown(l, 1053), 1);
    EXPECT_EQ(shown(l, 1054), 1);

    in.shelf_count = 0;
    l = compute_main_layout(in);
    EXPECT_EQ(at(l, 1058).top, 560);
    EXPECT_EQ(at(l, 1054), xywh(16, 654, 132, 32));
    EXPECT_EQ(shown(l, 1053), 0);

    // The button's place follows the folder count, not whether the folders are open: two closed
    // folders still give 520, while no folders gave 560 above.
    in.shelves_open = false;
    in.shelf_count = 2;
    l = compute_main_layout(in);
    EXPECT_EQ(shown(l, 1053), 0);
    EXPECT_EQ(shown(l, 1054), 0);
    EXPECT_EQ(at(l, 1058).top, 520);
}

TEST(MainLayout, SkritModeDropsSearchAndPaging) {
    auto in = window(1180, 760, 96);
    in.skrit_mode = true;
    auto l = compute_main_layout(in);
    EXPECT_EQ(shown(l, 1023), 0);
    EXPECT_EQ(at(l, 1024), xywh(438, 64, 90, 32));  // rows of 304 centre differently
    EXPECT_EQ(at(l, 1019), xywh(538, 102, 112, 32));
    EXPECT_FALSE(l.paging_shown);
    for (int id : {1037, 1027, 1028, 1029}) EXPECT_EQ(shown(l, id), 0) << id;
    // Without the paging controls the bar reaches back to the list's left edge, 156, and so is
    // 1164 - 156 = 1008 wide.
    EXPECT_EQ(at(l, 1010), xywh(156, 680, 1008, 32));
}

TEST(MainLayout, PagingFollowsBoxAndFilter) {
    // Paging needs both a box from 0 to 3 and a filter from 0 to 3; in these cases either one
    // outside that range turns it off.
    struct { int box, pull; bool paged; } cases[] = {{0, 0, true}, {1, 1, true}, {2, 2, true}, {3, 3, true},
                                                     {4, 0, false}, {5, 0, false}, {6, 0, false}, {0, 4, false},
                                                     {0, 5, false}, {0, 6, false}};
    for (auto c : cases) {
        auto in = window(1180, 760, 96);
        in.current_box = c.box;
        in.pull = c.pull;
        auto l = compute_main_layout(in);
        EXPECT_EQ(l.paging_shown, c.paged) << c.box << "/" << c.pull;
        EXPECT_EQ(at(l, 1010).left, c.paged ? 404 : 156);
    }
}

TEST(MainLayout, ComposeModeShowsTheComposeColumn) {
    auto in = window(1180, 760, 96);
    in.compose_mode = true;
    in.current_box = 1;
    auto l = compute_main_layout(in);
    // The array is in screen order, top to bottom, with 32 plus a gap of 8 per row: the ninth is
    // at 152 + 8 * 40 = 472.
    int ids[] = {1032, 1004, 1007, 1030, 1033, 1034, 1020, 1021, 1018};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(at(l, ids[i]), xywh(16, 152 + 40 * i, 132, 32)) << ids[i];
    for (int id : {1007, 1030, 1033, 1034, 1004, 1032, 1055}) EXPECT_EQ(shown(l, id), 1) << id;
    // 1039 and 1036 stay hidden although current_box is 1: compose mode outranks the held box's
    // extra rows.
    for (int id : {1044, 1026, 1005, 1017, 1050, 1052, 1058, 1039, 1036, 1053, 1054}) EXPECT_EQ(shown(l, id), 0) << id;
    EXPECT_EQ(at(l, 1058), (UiRect{-1, -1, -1, -1}));
    EXPECT_EQ(at(l, 1044), (UiRect{-1, -1, -1, -1}));
}

TEST(MainLayout, SelectionAndAttachmentsAddStripsAboveTheView) {
    auto in = window(1180, 760, 96);
    in.letter_selected = true;
    auto l = compute_main_layout(in);
    EXPECT_EQ(l.action_strip_rect, (UiRect{546, 152, 1164, 192}));
    EXPECT_EQ(l.view_rect, (UiRect{546, 192, 1164, 672}));

    // The 36 px attachment strip goes above the 40 px action strip, so the view's top comes down
    // by 76 in all to 228 while its bottom stays at 672.
    in.has_attachments = true;
    l = compute_main_layout(in);
    EXPECT_EQ(l.attachment_strip_rect, (UiRect{546, 152, 1164, 188}));
    EXPECT_EQ(l.action_strip_rect, (UiRect{546, 188, 1164, 228}));
    EXPECT_EQ(l.view_rect, (UiRect{546, 228, 1164, 672}));
    EXPECT_EQ(at(l, 1009), l.view_rect);
    EXPECT_EQ(shown(l, 1056), 0);
}

TEST(MainLayout, CaptionButtonsOutOfPlaceFallBackToTheRightEnd) {
    // None of these fits caption buttons at the right end: one is empty, one ends in mid-window,
    // one starts at the client's right edge. The layout then reserves 146 px there, giving 1180 -
    // 146 - 8 - 36 = 990 instead of the usual 998.
    for (UiRect caption : {UiRect{}, UiRect{100, 16, 238, 48}, UiRect{1180, 16, 1318, 48}}) {
        auto in = window(1180, 760, 96);
        in.caption_buttons = caption;
        auto l = compute_main_layout(in);
        EXPECT_EQ(at(l, 1003).left, 1180 - 146 - 8 - 36);
    }
}

namespace {

ActionBarInput letter_in_inbox() {
    ActionBarInput a;
    a.action_strip = {546, 188, 1164, 228};
    a.selected = true;
    a.letter_found = true;
    return a;
}

// Returns a reference into bar, so bar must outlive it; a bar without the id gives one shared
// default button, so callers need no null check.
const ActionButton& button(const ActionBar& bar, int id) {
    for (const auto& b : bar.buttons)
        if (b.id == id) return b;
    static ActionButton none;
    return none;
}

bool all_exist(int) { return true; }

}  // namespace

TEST(ActionBar, PlacesTheGroupsOfAnInboxLetter) {
    auto bar = compute_action_bar(letter_in_inbox(), all_exist);
    // The strip starts at 546 and the first button 8 further in. Within a group the step is 32 + 6
    // = 38 and between groups 32 + 20 = 52: 554, then 606, 644, 682, then 734.
    struct { int id; int x; } want[] = {{1051, 554}, {1049, 606}, {1040, 644}, {1041, 682}, {1042, 734},
                                        {1047, 772}, {1043, 824}, {1045, 862}, {1046, 900}};
    for (auto w : want) {
        const auto& b = button(bar, w.id);
        EXPECT_TRUE(b.visible) << w.id;
        ASSERT_TRUE(b.rect) << w.id;
        EXPECT_EQ(*b.rect, xywh(w.x, 192, 32, 32)) << w.id;
    }
    EXPECT_FALSE(button(bar, 1048).visible);
    EXPECT_FALSE(button(bar, 1048).rect);
    EXPECT_FALSE(button(bar, 1056).visible);
    EXPECT_EQ(bar.archive_caption, L"");
    EXPECT_EQ(button(bar, 1041).tooltip, L"Delete");
    EXPECT_EQ(button(bar, 1042).tooltip, L"Move to Held");
    EXPECT_EQ(button(bar, 1043).tooltip, L"Flag");
}

TEST(ActionBar, MarksRetitleAndArchivedLetterWidensRestore) {
    auto in = letter_in_inbox();
    in.archived = true;
    in.flagged = in.favourite = in.high_pri = in.held = true;
    in.current_box = 2;
    in.calendar_offer = true;
    auto bar = compute_action_bar(in, all_exist);
    // The caption widens 1051 to 78, so the next group starts at 554 + 78 + 20 = 652. The calendar
    // offer puts 1056 at its head and pushes 1049 to 690.
    EXPECT_EQ(*button(bar, 1051).rect, xywh(554, 192, 78, 32));
    EXPECT_EQ(bar.archive_caption, L"Restore");
    EXPECT_EQ(button(bar, 1051).tooltip, L"Restore");
    EXPECT_EQ(*button(bar, 1056).rect, xywh(652, 192, 32, 32));
    EXPECT_EQ(*button(bar, 1049).rect, xywh(690, 192, 32, 32));
    EXPECT_EQ(button(bar, 1041).tooltip, L"Restore");
    EXPECT_EQ(button(bar, 1042).tooltip, L"Restore to inbox");
    EXPECT_EQ(button(bar, 1043).tooltip, L"Unflag");
    EXPECT_EQ(button(bar, 1045).tooltip, L"Remove from favourites");
    EXPECT_EQ(button(bar, 1046).tooltip, L"Clear high priority");
}

TEST(ActionBar, VisibilityRules) {
    struct Case {
        const char* name;
        void (*tweak)(ActionBarInput&);
        std::vector<int> visible;
    };
    // In these cases 1048 needs the held box and an e-mail outside Skrit mode; 1042 is missing for
    // sent and outgoing letters; a letter not found loses both 1042 and 1051; and a calendar offer
    // shows nothing unless a letter is selected.
    const Case cases[] = {
        {"drafts box", [](ActionBarInput& a) { a.current_box = 4; a.folder = "draft"; }, {1040, 1041}},
        {"held e-mail", [](ActionBarInput& a) { a.current_box = 1; },
         {1049, 1040, 1041, 1042, 1047, 1048, 1043, 1045, 1046, 1051}},
        {"held skrit letter", [](ActionBarInput& a) { a.current_box = 1; a.folder = "skrit"; },
         {1049, 1040, 1041, 1042, 1047, 1043, 1045, 1046, 1051}},
        {"held box in skrit mode", [](ActionBarInput& a) { a.current_box = 1; a.skrit_mode = true; },
         {1049, 1040, 1041, 1042, 1047, 1043, 1045, 1046, 1051}},
        {"sent copy", [](ActionBarInput& a) { a.current_box = 3; a.sent_copy = true; },
         {1049, 1040, 1041, 1047, 1043, 1045, 1046, 1051}},
        {"outgoing", [](ActionBarInput& a) { a.outgoing = true; }, {1049, 1040, 1041, 1047, 1043, 1045, 1046, 1051}},
        {"index beyond the list", [](ActionBarInput& a) { a.letter_found = false; },
         {1049, 1040, 1041, 1047, 1043, 1045, 1046}},
        {"nothing selected", [](ActionBarInput& a) { a.selected = false; a.calendar_offer = true; }, {}},
    };
    for (const auto& c : cases) {
        auto in = letter_in_inbox();
        c.tweak(in);
        auto bar = compute_action_bar(in, all_exist);
        std::vector<int> got;
        for (const auto& b : bar.buttons)
            if (b.visible) got.push_back(b.id);
        std::vector<int> want = c.visible;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.name;
    }
}

TEST(ActionBar, NothingPlacedWithoutAStripOrAControl) {
    auto in = letter_in_inbox();
    in.action_strip = {};
    for (const auto& b : compute_action_bar(in, all_exist).buttons) EXPECT_FALSE(b.rect) << b.id;

    auto bar = compute_action_bar(letter_in_inbox(), [](int id) { return id != 1051 && id != 1040; });
    // A missing control leaves no hole: the first group, now empty, takes its gap with it, so 1049
    // starts at 554, and 1041 closes up beside it at 592.
    EXPECT_FALSE(button(bar, 1051).rect);
    EXPECT_EQ(button(bar, 1049).rect->left, 554);
    EXPECT_EQ(button(bar, 1041).rect->left, 592);
}

TEST(ActionBar, ButtonRowKeepsAtMostEight) {
    std::vector<int> ids = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    int x = 10;
    // Ids without a control do not count towards the limit, so 2 is skipped and 9 still fits as
    // the eighth; 10 is dropped.
    auto row = place_button_row(ids, [](int id) { return id != 2; }, x, 5, 32, 6, 20);
    ASSERT_EQ(row.size(), 8u);
    EXPECT_EQ(row.front(), (std::pair<int, UiRect>{1, xywh(10, 5, 32, 32)}));
    EXPECT_EQ(row[1].first, 3);
    EXPECT_EQ(row.back().first, 9);
    // x is passed by reference and moves to where the next group starts: seven steps of 38, then
    // 32 + 20 for the last button. An empty row leaves it alone, so an absent group adds no gap.
    EXPECT_EQ(x, 10 + 7 * 38 + 52);
    int x2 = 10;
    EXPECT_TRUE(place_button_row(ids, [](int) { return false; }, x2, 0, 32, 6, 20).empty());
    EXPECT_EQ(x2, 10);
}
