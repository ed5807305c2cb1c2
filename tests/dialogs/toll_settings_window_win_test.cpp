/*
 * Opens the real settings window over globals set beforehand, checks that its controls show them,
 * then edits the controls by window messages and checks what closing writes back. The results are
 * looked for in the globals and in the saved state.json. PrivateDataRoot has to come first,
 * because it redirects LOCALAPPDATA before anything is saved, and GDI+, fonts and theme are set up
 * before the window opens. SendMessageW returns only after the window has handled the message, so
 * the checks can follow at once.
 */
#include "dialogs/toll_settings_window_win.h"

#include "core/app_state.h"
#include "ui/window_geometry.h"
#include "ui/controls_win.h"
#include "ui/gdiplus_win.h"
#include "ui/theme_win.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// A private LOCALAPPDATA, so the state file this test saves is its own.
struct PrivateDataRoot {
    std::filesystem::path base;
    PrivateDataRoot() {
        // The process id and tick count keep two runs from sharing a folder.
        base = std::filesystem::temp_directory_path() /
               ("qm-sats-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64()));
        std::filesystem::create_directories(base);
        SetEnvironmentVariableA("LOCALAPPDATA", base.string().c_str());
    }
    ~PrivateDataRoot() {
        // A null value deletes the variable from this process's environment.
        SetEnvironmentVariableA("LOCALAPPDATA", nullptr);
        // With an error_code, remove_all reports a file still in use without throwing out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(base, ec);
    }
    // Parsing runs with exceptions off, so a missing file or broken JSON gives a discarded value,
    // for which is_object() is false.
    nlohmann::json state() const {
        std::ifstream in(base / "Tarrowick" / "pennart" / "state.json");
        std::stringstream text;
        text << in.rdbuf();
        return nlohmann::json::parse(text.str(), nullptr, false);
    }
};

void set_text(HWND w, int id, const wchar_t* text) { SendMessageW(GetDlgItem(w, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)); }
// BM_SETCHECK changes the mark without the BN_CLICKED that a real click would send to the parent.
void set_check(HWND w, int id, bool on) { SendMessageW(GetDlgItem(w, id), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }
bool is_checked(HWND w, int id) { return SendMessageW(GetDlgItem(w, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

// The window as drawn, for a look by eye, into the build's screenshot folder (the tests run in
// build/win/tests). A failure here is no test failure.
void save_screenshot(HWND w, const wchar_t* name) {
    // The picture is copied from the screen, so anything lying over the window would be in it.
    SetForegroundWindow(w);
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // Handles messages for about 400 ms, so that pending painting reaches the screen before the
    // copy.
    for (DWORD until = GetTickCount() + 400; GetTickCount() < until;) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        Sleep(20);
    }
    RECT r;
    GetWindowRect(w, &r);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, r.right - r.left, r.bottom - r.top);
    HGDIOBJ old = SelectObject(dc, bmp);
    BitBlt(dc, 0, 0, r.right - r.left, r.bottom - r.top, screen, r.left, r.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    // The bitmap must be out of the DC before GDI+ wraps it in the block below.
    SelectObject(dc, old);
    {
        // The block ends this wrapper before DeleteObject frees the bitmap under it.
        Gdiplus::Bitmap picture(bmp, nullptr);
        const CLSID png = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
        std::filesystem::create_directories("../screenshots");
        picture.Save((std::wstring(L"../screenshots/") + name).c_str(), &png, nullptr);
    }
    DeleteObject(bmp);
    DeleteDC(dc);
}

// Longer text is cut to 511 characters plus the terminating null.
std::wstring text_of(HWND w, int id) {
    wchar_t buf[512] = {};
    GetDlgItemTextW(w, id, buf, 512);
    return buf;
}

}  // namespace

TEST(TollSettingsWindow, FilledFromTheStateAndAppliedOnEveryClose) {
    PrivateDataRoot root;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput gdiplus;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &gdiplus, nullptr), Gdiplus::Ok);
    make_fonts();
    apply_theme(0);
    {
        // The lock covers only the setup and is released before the window opens.
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        live_letters.clear();
        skrit_letters.clear();
        min_sats = 700;
        mail_wall = false;
        skrit_wall = true;
        auto_reply = true;
        reply = "Please pay.";
        // This number should come back as wall_uid when the e-mail toll is switched on below.
        seen_uid = 4711;
        wall_set = false;
        wall_uid = 0;
        // One held Skrit letter, to show that switching the Skrit toll off releases it.
        Letter held;
        held.held = true;
        held.folder = "skrit";
        skrit_letters.push_back(held);
    }
    open_toll_settings_window(nullptr);
    HWND w = FindWindowW(L"PennartSats", L"Sats & Reply");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w, toll_settings_window);
    // 2112 and 2114 hold the sats and the reply; 2113, 2156 and 2157 are the boxes for auto_reply,
    // mail_wall and skrit_wall.
    EXPECT_EQ(text_of(w, 2112), L"700");
    EXPECT_EQ(text_of(w, 2114), L"Please pay.");
    EXPECT_TRUE(is_checked(w, 2113));
    EXPECT_FALSE(is_checked(w, 2156));
    EXPECT_TRUE(is_checked(w, 2157));
    RECT client;
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, dpi_scale(540));
    EXPECT_EQ(client.bottom, dpi_scale(414));

    save_screenshot(w, L"toll_settings_window.png");

    // Too much, the e-mail toll on, the Skrit toll off: the caption's close box applies it.
    set_text(w, 2112, L"250000000");
    // The control takes UTF-16, while reply holds UTF-8: U+00E9 is expected back as the two bytes
    // C3 A9.
    set_text(w, 2114, L"Pay \u00e9 first.");
    set_check(w, 2156, true);
    set_check(w, 2157, false);
    SendMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(toll_settings_window, nullptr);
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        // 250000000 is cut to the upper limit of 100000000, not refused.
        EXPECT_EQ(min_sats, 100000000);
        EXPECT_TRUE(mail_wall);
        EXPECT_FALSE(skrit_wall);
        EXPECT_TRUE(wall_set);
        EXPECT_EQ(wall_uid, 4711u);
        EXPECT_EQ(reply, "Pay \xc3\xa9 first.");
        EXPECT_FALSE(skrit_letters[0].held);
    }
    nlohmann::json saved = root.state();
    ASSERT_TRUE(saved.is_object());
    EXPECT_EQ(saved["min_sats"], 100000000);
    EXPECT_EQ(saved["mail_wall"], true);
    EXPECT_EQ(saved["auto"], true);

    // The Close button applies too; an empty box gives 0.
    open_toll_settings_window(nullptr);
    w = toll_settings_window;
    ASSERT_NE(w, nullptr);
    set_text(w, 2112, L"");
    // Built as a button reports a click: control id in the low word, BN_CLICKED in the high word,
    // the control's handle in lParam.
    SendMessageW(w, WM_COMMAND, MAKEWPARAM(2129, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(w, 2129)));
    EXPECT_EQ(toll_settings_window, nullptr);
    EXPECT_EQ(min_sats, 0);
    EXPECT_EQ(root.state()["min_sats"], 0);
    Gdiplus::GdiplusShutdown(token);
}
