// The main window's caption geometry at three DPIs, and the kit's controls and popup placement on
// real (hidden) windows.
#include "core/app_state.h"
#include "core/text_helpers.h"
#include "core/theme_palettes.h"
#include "dialogs/popup_kit_win.h"
#include "ui/controls_win.h"
#include "ui/gdi_keep_win.h"
#include "ui/status_line_win.h"
#include "ui/theme_win.h"
#include "ui/ui_globals.h"
#include "ui/window_geometry.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

// Restores the screen-scale globals and the main window handle when a test ends.
struct ScaleScope {
    int dpi = ui_dpi, bar = title_bar_px;
    HWND main = main_window;
    // A failed ASSERT leaves the test at once, so the values are put back by a destructor and not
    // by closing lines in each test.
    ~ScaleScope() {
        ui_dpi = dpi;
        title_bar_px = bar;
        main_window = main;
    }
};

// STATIC is a system class, so nothing has to be registered. The default WS_POPUP style has no
// frame, which makes the client area exactly w x h; callers that need a caption pass another
// style.
HWND plain_window(int x, int y, int w, int h, DWORD style = WS_POPUP) {
    return CreateWindowExW(0, L"STATIC", L"", style, x, y, w, h, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

TEST(CaptionGeometry, ButtonsAndHeaderBandAtThreeDpis) {
    ScaleScope scope;
    struct Case {
        int dpi, bar;
        // Worked at 144 dpi: a button is 69 x 48, three take 207, and the bar of 75 less a scaled
        // gap of 3 puts their bottom at 72. The band starts 12 below the bar at 87, is 126 high
        // and keeps 24 free at each side.
        RECT buttons, band;
    } cases[] = {
        // client 1180 wide: three 46 x 32 buttons (scaled) at the right, bottom 2 above the bar's bottom
        {96, 50, {1180 - 138, 16, 1180, 48}, {16, 58, 1164, 142}},
        {144, 75, {1180 - 207, 24, 1180, 72}, {24, 87, 1156, 213}},
        {192, 100, {1180 - 276, 32, 1180, 96}, {32, 116, 1148, 284}},
    };
    HWND w = plain_window(0, 0, 1180, 760);
    ASSERT_TRUE(w);
    for (const Case& c : cases) {
        // Both globals must be set before the geometry calls, which take no scale argument; the
        // window itself stays the same size for all three cases.
        ui_dpi = c.dpi;
        title_bar_px = c.bar;
        RECT b = caption_buttons_rect(w), h = header_band_rect(RECT{0, 0, 1180, 760});
        EXPECT_TRUE(EqualRect(&b, &c.buttons)) << c.dpi << ": " << b.left << "," << b.top << "," << b.right << ","
                                               << b.bottom;
        EXPECT_TRUE(EqualRect(&h, &c.band)) << c.dpi << ": " << h.left << "," << h.top << "," << h.right << ","
                                            << h.bottom;
        EXPECT_EQ(dpi_scale(1180), MulDiv(1180, c.dpi, 96));
    }
    DestroyWindow(w);
}

TEST(Controls, LabelsEditsAndTextAccess) {
    ScaleScope scope;
    ui_dpi = 96;
    make_fonts();
    HWND parent = plain_window(0, 0, 400, 300, WS_OVERLAPPEDWINDOW);
    ASSERT_TRUE(parent);
    HWND label = make_label(parent, L"Name", 18, 56, 120, 2001, 0);
    ASSERT_TRUE(label);
    RECT r;
    GetWindowRect(label, &r);
    // make_label is given no height, so 26 is its own choice at 96 dpi. GetWindowRect answers in
    // screen coordinates, which is why only the difference is compared.
    EXPECT_EQ(r.bottom - r.top, 26);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)), ui_font);

    // The three fields differ in the style passed in: none for an ordinary field, ES_MULTILINE for
    // a real text box and ES_PASSWORD for hidden input.
    HWND single = make_edit(parent, 2002, 0, 18, 90, 200, 24);
    HWND multi = make_edit(parent, 2003, ES_MULTILINE, 18, 120, 200, 80);
    HWND password = make_edit(parent, 2004, ES_PASSWORD, 18, 210, 200, 24);
    ASSERT_TRUE(single && multi && password);
    // An ordinary field is built multi-line so its text can be centred; a password field is not.
    EXPECT_TRUE(GetWindowLongPtrW(single, GWL_STYLE) & ES_MULTILINE);
    EXPECT_FALSE(GetWindowLongPtrW(password, GWL_STYLE) & ES_MULTILINE);
    // Neither kind of field keeps Tab: it moves the focus.
    EXPECT_FALSE(SendMessageW(single, WM_GETDLGCODE, VK_TAB, 0) & DLGC_WANTTAB);
    EXPECT_FALSE(SendMessageW(multi, WM_GETDLGCODE, VK_TAB, 0) & DLGC_WANTTAB);
    // Enter and typed line breaks never reach a single-line field.
    SendMessageW(single, WM_CHAR, L'a', 0);
    // Because this field is multi-line underneath, a stock edit control would insert a break for
    // these characters; they have to be filtered out before it sees them.
    SendMessageW(single, WM_CHAR, 13, 0);
    SendMessageW(single, WM_CHAR, 10, 0);
    SendMessageW(single, WM_CHAR, L'b', 0);
    EXPECT_EQ(dialog_text(parent, 2002), "ab");
    // The text of a 24-px field with the 15-px font is moved down by half the difference.
    SendMessageW(single, WM_SETFONT, reinterpret_cast<WPARAM>(ui_font), TRUE);
    // EM_GETRECT returns the formatting rectangle, the part of the client area where text is laid
    // out, so its top shows how far the text was moved.
    RECT client, format;
    GetClientRect(single, &client);
    SendMessageW(single, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    HDC dc = GetDC(single);
    // Text metrics describe the font selected into the DC, and a fresh DC does not hold the
    // control's font. The previous one is selected back before the DC is released.
    HGDIOBJ old = SelectObject(dc, ui_font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(single, dc);
    int offset = (client.bottom - client.top - tm.tmHeight) / 2;
    // With no spare height the checks below would prove nothing about centring, so the test stops
    // here.
    ASSERT_GT(offset, 0);
    EXPECT_GE(format.top, client.top + offset);
    EXPECT_LE(format.top, client.top + offset + 1);  // the edit may keep its own 1-px margin

    // The literal is split after \x9F because a hex escape takes in every hex digit that follows,
    // and the letter e is one. The round trip shows that both helpers use UTF-8 and keep the line
    // break of a multi-line field.
    set_dialog_text(parent, 2003, "Gr\xC3\xBC\xC3\x9F" "e\r\nzwei");
    EXPECT_EQ(dialog_text(parent, 2003), "Gr\xC3\xBC\xC3\x9F" "e\r\nzwei");
    // An id without a control reads as an empty string.
    EXPECT_EQ(dialog_text(parent, 9999), "");
    // Destroying the parent destroys its child controls too.
    DestroyWindow(parent);
}

TEST(Controls, PastingIntoASingleLineFieldKeepsOneLine) {
    ScaleScope scope;
    HWND parent = plain_window(0, 0, 400, 300, WS_OVERLAPPEDWINDOW);
    HWND single = make_edit(parent, 2002, 0, 18, 90, 200, 24);
    ASSERT_TRUE(single);
    auto put_clipboard = [&](const wchar_t* text) {
        ASSERT_TRUE(OpenClipboard(parent));
        // Emptying the clipboard also makes the parent its owner, which must happen before
        // SetClipboardData.
        EmptyClipboard();
        if (text) {
            // The extra character is the terminating zero that CF_UNICODETEXT requires.
            size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
            // Clipboard data must be in movable global memory, hence the lock around the copy.
            HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, bytes);
            memcpy(GlobalLock(g), text, bytes);
            GlobalUnlock(g);
            // After a successful call the system owns the block, so it is not freed here.
            SetClipboardData(CF_UNICODETEXT, g);
        }
        CloseClipboard();
    };
    put_clipboard(L"one\r\ntwo\tthree");
    SendMessageW(single, WM_PASTE, 0, 0);
    // Each control character turns into one space: CR and LF give two between the first words, the
    // tab gives one.
    EXPECT_EQ(dialog_text(parent, 2002), "one  two three");
    put_clipboard(nullptr);  // no text at all: nothing is pasted
    SendMessageW(single, WM_PASTE, 0, 0);
    EXPECT_EQ(dialog_text(parent, 2002), "one  two three");
    DestroyWindow(parent);
}

TEST(PopupKit, ClientSizeAndPlacementBesideTheMainWindow) {
    ScaleScope scope;
    ui_dpi = 96;
    main_window = plain_window(100, 50, 600, 500, WS_OVERLAPPEDWINDOW);
    HWND popup = plain_window(0, 0, 100, 100, WS_CAPTION | WS_SYSMENU);
    ASSERT_TRUE(main_window && popup);
    // The size asked for is that of the client area; the outer window has to be larger by its
    // caption and border.
    fit_client_size(popup, 300, 200);
    RECT client, outer, main_rect;
    GetClientRect(popup, &client);
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 200);
    place_popup(popup);
    GetWindowRect(popup, &outer);
    GetWindowRect(main_window, &main_rect);
    // The popup stands 12 px right of the main window with the tops level: a right edge at 700
    // gives 712. The distances are unscaled because ui_dpi is 96.
    EXPECT_EQ(outer.left, main_rect.right + 12);
    EXPECT_EQ(outer.top, main_rect.top);
    // A visible settings window in the way moves the popup 32 px lower.
    settings_window = plain_window(outer.left, outer.top, 50, 20, WS_POPUP | WS_VISIBLE);
    // The settings window sits at the very corner just computed, so placing the popup again finds
    // that spot taken.
    place_popup(popup);
    RECT moved;
    GetWindowRect(popup, &moved);
    EXPECT_EQ(moved.top, main_rect.top + 32);
    DestroyWindow(settings_window);
    // Cleared along with the window, so that later tests do not find a handle to a destroyed
    // window in the global.
    settings_window = nullptr;
    DestroyWindow(popup);
    DestroyWindow(main_window);
}

TEST(PopupKit, RecordsOnlyAUsableNormalRectangle) {
    ScaleScope scope;
    main_window = plain_window(30, 40, 800, 600, WS_OVERLAPPEDWINDOW);
    ASSERT_TRUE(main_window);
    // Reset first, so that a value left by earlier code cannot satisfy the check below.
    win_saved = false;
    record_main_placement();
    EXPECT_TRUE(win_saved);
    EXPECT_EQ(win_w, 800);
    EXPECT_EQ(win_h, 600);
    EXPECT_FALSE(win_max);
    // SWP_NOMOVE makes the zero position ignored; only the width changes, to 399, which is already
    // too narrow to be recorded.
    SetWindowPos(main_window, nullptr, 0, 0, 399, 600, SWP_NOMOVE | SWP_NOZORDER);
    record_main_placement();
    EXPECT_EQ(win_w, 800);  // too small a rectangle leaves the saved one alone
    DestroyWindow(main_window);
}

TEST(Theme, ReplacedBrushesAndFontsLiveWhilePopupsAreOpen) {
    ScaleScope scope;
    main_window = nullptr;
    make_fonts();
    ASSERT_TRUE(ensure_popup_class(L"PennartKitTest", DefWindowProcW));
    // This window must exist before the theme changes: while a popup is open, replaced objects are
    // set aside instead of being deleted.
    HWND popup = CreateWindowExW(0, L"PennartKitTest", L"", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(popup);
    apply_theme(1);
    // The handles are copied while theme 1 is in force, since the next calls put new objects into
    // these globals.
    HBRUSH old_window = window_brush, old_field = field_brush;
    HFONT old_font = ui_font;
    apply_theme(2);
    make_fonts();
    // The popup may still paint with the old objects: they must still be valid.
    LOGBRUSH lb{};
    // GetObjectW returns the number of bytes it filled in for a live object and 0 for a handle
    // that is no longer valid. The same call therefore proves survival here and deletion further
    // down.
    EXPECT_EQ(GetObjectW(old_window, sizeof lb, &lb), static_cast<int>(sizeof lb));
    EXPECT_EQ(GetObjectW(old_field, sizeof lb, &lb), static_cast<int>(sizeof lb));
    LOGFONTW lf{};
    EXPECT_EQ(GetObjectW(old_font, sizeof lf, &lf), static_cast<int>(sizeof lf));
    EXPECT_GT(retired_gdi_object_count(), 0);
    // The popup has to go first; only then can the retired objects be released and their count
    // fall to 0.
    DestroyWindow(popup);
    release_retired_gdi_objects();
    EXPECT_EQ(retired_gdi_object_count(), 0);
    EXPECT_EQ(GetObjectW(old_window, sizeof lb, &lb), 0);
    // The class that named an old brush is registered again with the brush in force.
    ASSERT_TRUE(ensure_popup_class(L"PennartKitTest", DefWindowProcW));
    WNDCLASSW wc{};
    ASSERT_TRUE(GetClassInfoW(GetModuleHandleW(nullptr), L"PennartKitTest", &wc));
    // A window class stores its background brush as a bare handle, so without the new registration
    // it would still name the deleted one.
    EXPECT_EQ(wc.hbrBackground, window_brush);
}

TEST(Theme, ApplyMakesTheRowCurrentWithItsBrushes) {
    ScaleScope scope;
    main_window = nullptr;
    // Rows 4 and 6 exist; 7, -1 and 100 lie outside the table's 0 to 6 and must fall back to row
    // 0.
    for (int index : {4, 6, 7, -1, 100}) {
        apply_theme(index);
        int want = index >= 0 && index <= 6 ? index : 0;
        EXPECT_EQ(theme, want) << index;
        for (int n = 0; n < 13; ++n) EXPECT_EQ(current_theme[n], theme_table[want][n]) << index;
        EXPECT_EQ(theme_is_light(), want == 4);
        LOGBRUSH lb{};
        ASSERT_TRUE(GetObjectW(window_brush, sizeof lb, &lb));
        // Entry 1 of the current palette colours the window brush and entry 3 the field brush.
        // Reading the colour back from the brush shows that it was rebuilt for this row, not kept
        // from the last one.
        EXPECT_EQ(lb.lbColor, palette(1));
        ASSERT_TRUE(GetObjectW(field_brush, sizeof lb, &lb));
        EXPECT_EQ(lb.lbColor, palette(3));
    }
}

namespace {

// Holds the handle of the one open window: open_popup fills it in, and it is null again once the
// window is closed.
HWND test_popup = nullptr;

LRESULT CALLBACK test_popup_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT r = 0;
    // The shared handler goes first. When it returns true, r holds the answer, which must be
    // passed on unchanged because for some messages it is a brush handle; everything else gets the
    // default treatment.
    if (popup_conventions(w, msg, wp, lp, &test_popup, 0, &r)) return r;
    return DefWindowProcW(w, msg, wp, lp);
}

}  // namespace

TEST(PopupKit, OneWindowPerClassWithTheSharedConventions) {
    ScaleScope scope;
    ui_dpi = 96;
    make_fonts();
    apply_theme(0);
    main_window = plain_window(100, 50, 600, 500, WS_OVERLAPPEDWINDOW);
    bool created = false;
    HWND first = open_popup(&test_popup, L"PennartKitPopup", test_popup_proc, L"Kit", main_window, &created);
    ASSERT_TRUE(first);
    EXPECT_TRUE(created);
    EXPECT_EQ(test_popup, first);
    HWND edit = make_edit(first, 3001, 0, dpi_scale(18), dpi_scale(56), 200, 24);
    show_popup(first, 420, 300);
    RECT client, outer, main_rect;
    GetClientRect(first, &client);
    EXPECT_EQ(client.right, 420);
    EXPECT_EQ(client.bottom, 300);
    GetWindowRect(first, &outer);
    GetWindowRect(main_window, &main_rect);
    EXPECT_EQ(outer.left, main_rect.right + 12);
    EXPECT_TRUE(IsWindowVisible(first));
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0)), ui_font);
    HDC dc = GetDC(edit);
    // An edit sends this message to its parent to ask for colours and paints its background with
    // the brush returned. The test sends it directly, with a real DC of the field.
    EXPECT_EQ(SendMessageW(first, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(edit)),
              reinterpret_cast<LRESULT>(field_brush));
    ReleaseDC(edit, dc);
    // A second request raises the open window instead of making another.
    HWND second = open_popup(&test_popup, L"PennartKitPopup", test_popup_proc, L"Kit", main_window, &created);
    EXPECT_EQ(second, first);
    EXPECT_FALSE(created);
    // Sent, not posted, so the window is already gone when the call returns and the checks can
    // follow at once.
    SendMessageW(first, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(test_popup, nullptr);
    DestroyWindow(main_window);
}

TEST(StatusLine, TextReadableFromOutsideAndDotsCycle) {
    ScaleScope scope;
    main_window = plain_window(0, 0, 400, 300, WS_OVERLAPPEDWINDOW);
    // For a child window the menu argument carries its id. That id is the link to set_status,
    // which is never given this handle.
    HWND line = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 300, 20, main_window,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusLineId)), nullptr, nullptr);
    ASSERT_TRUE(line);
    auto text = [&] {
        wchar_t buf[256] = {};
        SendMessageW(line, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(buf));
        return std::wstring(buf);
    };
    // The final period is removed from the text and shown by the dot counter instead, which starts
    // at 1.
    set_status(std::string("Checking the mailbox."));
    EXPECT_EQ(text(), L"Checking the mailbox");
    EXPECT_TRUE(status_animated);
    EXPECT_EQ(status_dots, 1);
    advance_status_dots();
    advance_status_dots();
    EXPECT_EQ(status_dots, 3);
    // The counter runs 1, 2, 3 and then back to 1; it does not pass through 0, which is its value
    // while nothing is animated.
    advance_status_dots();
    EXPECT_EQ(status_dots, 1);
    // This text ends in a period too but keeps it and stops the animation, so the period alone
    // does not decide. Advancing the dots then has no effect.
    set_status(L"Mailbox checked.");
    EXPECT_EQ(text(), L"Mailbox checked.");
    EXPECT_FALSE(status_animated);
    EXPECT_EQ(status_dots, 0);
    advance_status_dots();
    EXPECT_EQ(status_dots, 0);
    set_status(L"");
    EXPECT_EQ(text(), L"");
    DestroyWindow(main_window);
    // The handle is cleared by hand because ScaleScope restores it only when the test ends, and
    // the last step needs it null.
    main_window = nullptr;
    set_status(L"Sending.");  // no main window: nothing changes
    EXPECT_FALSE(status_animated);
}
