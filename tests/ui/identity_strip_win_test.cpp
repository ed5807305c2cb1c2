#include "ui/identity_strip_win.h"

#include "core/app_state.h"
#include "core/core_test_hooks.h"
#include "core/service_settings.h"
#include "paymail/identity_helpers.h"
#include "paymail/avatar_fetch.h"
#include "ui/gdiplus_win.h"
#include "ui/main_window_parts_win.h"
#include "ui/status_line_win.h"
#include "ui/theme_win.h"

#include <gtest/gtest.h>

namespace {

LRESULT CALLBACK plain_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

// A plain popup of its own class that stands for the main window.
HWND stand_in_window(const wchar_t* class_name, int width, int height) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = plain_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = class_name;
    RegisterClassW(&wc);
    return CreateWindowExW(0, class_name, L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr, wc.hInstance, nullptr);
}

std::wstring clipboard_text(HWND owner) {
    std::wstring out;
    if (!OpenClipboard(owner)) return out;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* p = static_cast<const wchar_t*>(GlobalLock(data))) {
            out = p;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return out;
}

}  // namespace

// The strip painted into a memory DC of a stand-in main window: the glyphs land where the hit tests
// look, a click on the e-mail row's glyph copies the address, the balance follows spend_balance.
TEST(IdentityStripWin, GlyphsHitTestsAndCopy) {
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    HWND w = stand_in_window(L"PennartStripTest", 600, 200);
    ASSERT_NE(w, nullptr);
    main_window = w;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 600, 200);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bmp);

    user = "me@mail.test";
    std::vector<std::string> rows = build_identities();
    EXPECT_EQ(rows[0], "me@mail.test");
    paint_identity_row(dc, RECT{20, 10, 500, 32}, L"Email:  me@mail.test", L"", 0);
    paint_identity_row(dc, RECT{20, 32, 500, 54}, L"Paymail:  Vorn is not connected.", L"", 1);
    spend_balance = -1;
    paint_spend_line(dc, RECT{20, 54, 500, 76});

    // Find the copy glyph of row 0 by probing its row: it sits right after the text.
    int row = -1;
    POINT glyph{-1, -1};
    for (int x = 20; x < 500 && glyph.x < 0; ++x)
        if (hit_copy_glyph(POINT{x, 21}, &row)) glyph = POINT{x + 4 + 6, 21};  // 4 px slop, then the middle
    ASSERT_GE(glyph.x, 0) << "no copy glyph in the e-mail row";
    EXPECT_EQ(row, 0);
    EXPECT_FALSE(hit_copy_glyph(POINT{glyph.x, 43}, &row));  // the paymail row has no identity, no glyph
    EXPECT_FALSE(hit_copy_glyph(POINT{glyph.x - 6 - 5, 21}, &row));  // 5 px outside misses

    copy_identity(0);
    EXPECT_EQ(clipboard_text(w), L"me@mail.test");
    EXPECT_EQ(status_text, L"Copied.");

    // The refresh glyph answers 5 px outside its square.
    int rx = -1;
    for (int x = 20; x < 500 && rx < 0; ++x)
        if (hit_refresh_glyph(POINT{x, 65})) rx = x;
    ASSERT_GE(rx, 0);
    EXPECT_TRUE(hit_refresh_glyph(POINT{rx + 1, 65}));
    EXPECT_FALSE(hit_refresh_glyph(POINT{rx - 1, 65}));

    main_window = nullptr;
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    DestroyWindow(w);
    Gdiplus::GdiplusShutdown(token);
}

// The main window's handling of an avatar answer: a real PNG becomes a picture, bytes GDI+ cannot
// read leave the entry without one, and an answer for a paymail never asked for adds its entry.
TEST(AvatarCacheWin, AnswersAreDecodedOnce) {
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    const std::string png(
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x02"
        "\x00\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x11\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x44\x0c\x60\xf2"
        "\x3f\x00\x1b\xf2\x03\xfd\xf3\xe7\x4b\xb1\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
        74);
    on_avatar_result(reinterpret_cast<LPARAM>(new PaymailReply{"pic@house.test", png}));
    Gdiplus::Bitmap* picture = avatar_picture("pic@house.test");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetWidth(), 2u);
    on_avatar_result(reinterpret_cast<LPARAM>(new PaymailReply{"bad@house.test", png.substr(0, 20)}));
    EXPECT_EQ(avatar_picture("bad@house.test"), nullptr);
    on_avatar_result(reinterpret_cast<LPARAM>(new PaymailReply{"none@house.test", ""}));
    EXPECT_EQ(avatar_picture("none@house.test"), nullptr);
    // Without a main window nothing is fetched.
    request_avatar("new@house.test");
    EXPECT_EQ(avatar_picture("new@house.test"), nullptr);
    Gdiplus::GdiplusShutdown(token);
}

TEST(IdentityResolveWin, ContactsAnswerAtOnceAndTheHouseNeedsNoSearch) {
    const std::string saved = house_host;
    house_host = "house.quillet.test";
    contacts = {{"Me", "me@other.test", "me@house.quillet.test"}};
    identity_paymail = "stale@other.test";
    identity_handle = "stale@house.quillet.test";
    start_identity_resolve("me@house.quillet.test");
    EXPECT_EQ(identity_paymail, "");
    EXPECT_EQ(identity_handle, "");
    start_identity_resolve("Me@Other.Test");
    EXPECT_EQ(identity_paymail, "Me@Other.Test");
    EXPECT_EQ(identity_handle, "me@house.quillet.test");
    start_identity_resolve("");
    EXPECT_EQ(identity_handle, "");
    // A late answer while no wallet is ready changes nothing.
    on_house_paymail_result(reinterpret_cast<LPARAM>(new PaymailReply{"me@other.test", "me@house.quillet.test"}));
    EXPECT_EQ(identity_handle, "");
    contacts.clear();
    house_host = saved;
}

// The row painter and the identity strip start workers from window procedures: a system out of
// threads leaves the avatar and the handle unfetched, and nothing is thrown out of the caller.
TEST(IdentityResolveWin, WorkersThatCannotStartThrowNothing) {
    HWND w = stand_in_window(L"PennartNoThreadTest", 10, 10);
    ASSERT_NE(w, nullptr);
    main_window = w;
    thread_starts_fail = true;
    // more than the four fetches that may be pending at once
    for (const char* a : {"a@nothread.test", "b@nothread.test", "c@nothread.test", "d@nothread.test", "e@nothread.test"}) {
        EXPECT_NO_THROW(request_avatar(a)) << a;
        EXPECT_EQ(avatar_picture(a), nullptr) << a;
    }
    contacts.clear();
    EXPECT_NO_THROW(start_identity_resolve("someone@elsewhere.test"));
    EXPECT_EQ(identity_handle, "");
    EXPECT_EQ(identity_paymail, "");
    thread_starts_fail = false;
    // an answer that comes after all is still taken
    on_avatar_result(reinterpret_cast<LPARAM>(new PaymailReply{"a@nothread.test", ""}));
    EXPECT_EQ(avatar_picture("a@nothread.test"), nullptr);
    main_window = nullptr;
    DestroyWindow(w);
}
