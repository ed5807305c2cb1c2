/*
 * Runs the Windows side of the settings against the real registry, GDI, a real window and the test
 * mail servers. The autostart cases use the user's own Run key, so their fixture saves, clears and
 * restores its two values under a lock. The framing cases send button and mouse messages to the
 * window and then read the background globals and the stored copy. The login case points
 * main_window at a hidden window to catch the worker's message. Shared globals such as ui_dpi and
 * main_window are put back afterwards.
 */
#include "core/app_state.h"
#include "core/text_helpers.h"
#include "core/worker_messages.h"
#include "dialogs/framing_window_win.h"
#include "dialogs/key_windows_win.h"
#include "dialogs/mailbox_window_win.h"
#include "mail/imap_peers.h"
#include "dialogs/run_at_startup_win.h"
#include "dialogs/run_value.h"
#include "support/peer_file_lock.h"
#include "support/test_data.h"
#include "ui/gdiplus_win.h"
#include "ui/theme_win.h"
#include "ui/ui_globals.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// --- the autostart value -------------------------------------------------------------------------

// The two Run values as they were before a test, put back after it. The Run key is one for every
// test process of the prefix, so the cases hold a lock file while they use it.
class RunKey : public testing::Test {
protected:
    // As a member the lock is taken before SetUp and let go after TearDown, so saving and
    // restoring are covered as well as the test body.
    PeerFileLock run_key_lock_{(std::filesystem::temp_directory_path() / "qm-run-key.lock").string()};
    void SetUp() override {
        saved_new_ = read(kRunValue);
        saved_old_ = read(kOldRunValue);
        // Each case starts with neither value present, whatever this computer has set.
        clear();
    }
    void TearDown() override {
        // Clearing first matters where a value was absent before: restoring skips it, and the
        // test's own value would stay behind.
        clear();
        if (saved_new_) write(kRunValue, *saved_new_);
        if (saved_old_) write(kOldRunValue, *saved_old_);
    }
    // Returns nullopt when the value is missing, is not text or does not fit the buffer. The text
    // is read without expanding environment variables, so it compares equal to what was written.
    static std::optional<std::wstring> read(const wchar_t* name) {
        wchar_t buf[1100] = {};
        DWORD bytes = sizeof buf - 2, type = 0;
        if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, name, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type,
                         buf, &bytes) != ERROR_SUCCESS)
            return std::nullopt;
        return std::wstring(buf);
    }
    // With bytes left at 0 the whole text is written with its terminator, two bytes a character
    // plus two. A failed ASSERT here returns from this function only, and the test goes on.
    static void write(const wchar_t* name, const std::wstring& text, DWORD bytes = 0) {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        if (!bytes) bytes = static_cast<DWORD>(text.size() * 2 + 2);
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes);
        RegCloseKey(key);
    }
    static void clear() {
        HKEY key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
        // A value that is not there is an ordinary case, so the results of the deletions are not
        // looked at.
        RegDeleteValueW(key, kRunValue);
        RegDeleteValueW(key, kOldRunValue);
        RegCloseKey(key);
    }
    // The autostart value names the running program, which in these cases is the test executable,
    // and puts it in quotes.
    static std::wstring me() {
        wchar_t buf[MAX_PATH];
        GetModuleFileNameW(nullptr, buf, MAX_PATH);
        return L"\"" + std::wstring(buf) + L"\"";
    }
    std::optional<std::wstring> saved_new_, saved_old_;
};

TEST_F(RunKey, SwitchingWritesAndRemovesTheValue) {
    // The switch is a toggle kept in a global, so the starting state is set here and not taken
    // from an earlier test.
    run_at_startup = false;
    EXPECT_FALSE(run_value_present());
    set_run_on_startup();
    EXPECT_TRUE(run_at_startup);
    EXPECT_EQ(read(kRunValue), me());
    EXPECT_TRUE(run_value_present());
    set_run_on_startup();
    EXPECT_FALSE(run_at_startup);
    EXPECT_FALSE(read(kRunValue));

    // an empty value counts as off, and switching writes a fresh one
    write(kRunValue, L"", 2);
    // The value exists but holds just its terminator, so being present in the registry is not
    // enough to count as on.
    EXPECT_FALSE(run_value_present());
    set_run_on_startup();
    EXPECT_EQ(read(kRunValue), me());

    // only the old value: on, and switching off removes it too
    clear();
    write(kOldRunValue, L"\"C:\\Somewhere\\QuilletMail.exe\"");
    EXPECT_TRUE(run_value_present());
    set_run_on_startup();
    EXPECT_FALSE(run_at_startup);
    EXPECT_FALSE(read(kOldRunValue));
    EXPECT_FALSE(read(kRunValue));
}

TEST_F(RunKey, MigrationRepointsOnlyTheOldProgram) {
    struct Case {
        const char* what;
        // nullopt stands for a value that is absent, both in the state set up here and in the one
        // expected after.
        std::optional<std::wstring> quillet, pennart;  // before
        std::optional<std::wstring> quillet_after, pennart_after;
    } cases[] = {
        {"old value naming the old program", std::nullopt, L"\"C:\\Old\\PENNART.EXE\" /min", me(), std::nullopt},
        {"old value naming another file", std::nullopt, L"C:\\Other\\prog.exe", std::nullopt, L"C:\\Other\\prog.exe"},
        {"new value still naming the old program", L"\"c:\\old\\Pennart.exe\"", std::nullopt, me(), std::nullopt},
        {"new value naming another copy", L"\"D:\\Copy\\QuilletMail.exe\"", std::nullopt, L"\"D:\\Copy\\QuilletMail.exe\"",
         std::nullopt},
        {"nothing set", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        clear();
        if (c.quillet) write(kRunValue, *c.quillet);
        if (c.pennart) write(kOldRunValue, *c.pennart);
        // A value naming the old program ends up under the new name with this program's path, and
        // its "/min" is dropped. An old value that names some other file is left alone, as is a
        // new value that points to another copy.
        migrate_run_value();
        EXPECT_EQ(read(kRunValue), c.quillet_after) << c.what;
        EXPECT_EQ(read(kOldRunValue), c.pennart_after) << c.what;
    }
}

// --- the QR picture ------------------------------------------------------------------------------

struct DpiBack {
    // The destructor puts the shared DPI back, also when an ASSERT leaves the test early.
    int saved = ui_dpi;
    ~DpiBack() { ui_dpi = saved; }
};

TEST(QrBitmap, SizeAndModules) {
    DpiBack back;
    // 52 characters of a compressed WIF need version 4 (33 modules) at medium error correction
    const std::string wif = "KwDiBf89QgGbjEhKnhXJuH7LrciVrZi3qYjgd9M7rFU73sVHnoWn";
    ui_dpi = 96;
    HBITMAP bmp = make_qr_bitmap(wif);
    ASSERT_NE(bmp, nullptr);
    DIBSECTION dib{};
    // GetObjectW fills a whole DIBSECTION only for a DIB section. The size check therefore also
    // shows that bmBits can be read directly below.
    ASSERT_EQ(GetObjectW(bmp, sizeof dib, &dib), static_cast<int>(sizeof dib));
    EXPECT_EQ(dib.dsBm.bmWidth, 148);
    EXPECT_EQ(dib.dsBm.bmBitsPixel, 32);
    // The height is negative when the rows are stored from the top, so its size alone is compared.
    EXPECT_EQ(std::abs(dib.dsBmih.biHeight), 148);
    const auto* px = static_cast<const uint32_t*>(dib.dsBm.bmBits);
    EXPECT_EQ(px[0], 0xFFFFFFFFu);              // quiet zone
    // The light border is 2 modules of 4 px, so the first dark pixel is at (8, 8) and its index is
    // 8 * 148 + 8.
    EXPECT_EQ(px[8 * 148 + 8], 0xFF000000u);    // the finder pattern's corner module
    EXPECT_EQ(px[147 * 148 + 147], 0xFFFFFFFFu);
    // The caller owns the bitmap. The pixel pointer above belongs to it and must not be used after
    // this.
    DeleteObject(bmp);

    ui_dpi = 120;  // 5-pixel modules
    bmp = make_qr_bitmap(wif);
    ASSERT_NE(bmp, nullptr);
    BITMAP bm{};
    GetObjectW(bmp, sizeof bm, &bm);
    // (33 + 4) * 5 = 185.
    EXPECT_EQ(bm.bmWidth, 185);
    DeleteObject(bmp);

    ui_dpi = 96;
    EXPECT_EQ(make_qr_bitmap(""), nullptr);
    EXPECT_EQ(make_qr_bitmap(std::string(3000, 'k')), nullptr);  // more than version 40 holds
    ui_dpi = 1200;  // 50-pixel modules: 37 x 50 is past 1600
    EXPECT_EQ(make_qr_bitmap(wif), nullptr);
}

// --- the framing window and the stored copy --------------------------------------------------------

class Framing : public testing::Test {
protected:
    void SetUp() override {
        Gdiplus::GdiplusStartupInput input;
        // GDI+ has to be running before a window loads a picture, and it is shut down last in
        // TearDown.
        ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        // The process id keeps test programs that run side by side out of each other's folder.
        folder_ = to_utf8(tmp) + "qm_frame_" + std::to_string(GetCurrentProcessId());
        CreateDirectoryW(from_utf8(folder_).c_str(), nullptr);
        CreateDirectoryW(from_utf8(folder_ + "\\local").c_str(), nullptr);
        // The stored copy goes below this folder, so the user's real application data is not
        // touched.
        _wputenv_s(L"LOCALAPPDATA", from_utf8(folder_ + "\\local").c_str());
        background.clear();
    }
    void TearDown() override {
        // A test that stopped early may leave the window open. It must go while GDI+ still runs,
        // since it may hold GDI+ objects.
        if (framing_window) DestroyWindow(framing_window);
        _wputenv_s(L"LOCALAPPDATA", L"");
        background.clear();
        std::wstring cmd = L"cmd /c rmdir /s /q \"" + from_utf8(folder_) + L"\"";
        _wsystem(cmd.c_str());
        Gdiplus::GdiplusShutdown(token_);
    }
    // An existing file is replaced, so a test can write the same name twice.
    std::string write(const std::string& name, const std::string& bytes) {
        std::string path = folder_ + "\\" + name;
        HANDLE f = CreateFileW(from_utf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD n = 0;
        WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
        CloseHandle(f);
        return path;
    }
    std::string stored(const std::string& name) { return folder_ + "\\local\\Tarrowick\\pennart\\" + name; }
    static bool exists(const std::string& path) {
        return GetFileAttributesW(from_utf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    // SendMessageW returns after the window has handled the click, so the next line can check the
    // result at once.
    static void press(int id) { SendMessageW(framing_window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    ULONG_PTR token_ = 0;
    std::string folder_;
};

TEST_F(Framing, ButtonsDragAndUse) {
    std::string png = read_test_file("ui/red_4x2.png");
    ASSERT_FALSE(png.empty());
    // The bytes are PNG under a .jpeg name: the picture is recognised by its content, while the
    // stored copy takes its extension from the name.
    open_framing_window(nullptr, write("sea.jpeg", png));
    ASSERT_NE(framing_window, nullptr);
    RECT client;
    GetClientRect(framing_window, &client);
    EXPECT_EQ(client.right, 496);  // default ratio without a main window: a 460 x 272 preview
    EXPECT_EQ(client.bottom, 480);
    RECT pr = preview_rect(framing_window);
    EXPECT_EQ(pr.left, 18);
    EXPECT_EQ(pr.right - pr.left, 460);

    press(2142);                                  // Fill
    for (int i = 0; i < 5; ++i) press(2146);      // Right x5: 0.4
    press(2147);                                  // Up: -0.08
    // a drag that starts outside the preview moves nothing
    SendMessageW(framing_window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    // The press at (2, 2) lies left of the preview, which starts at x = 18. Without a drag under
    // way this move must change nothing.
    SendMessageW(framing_window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(300, 300));
    SendMessageW(framing_window, WM_LBUTTONUP, 0, MAKELPARAM(300, 300));
    // a drag of a quarter of the height downwards: +0.25
    SendMessageW(framing_window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
    // 168 - 100 = 68 px, and 68 / 272 of the preview's height is 0.25. The x position stays the
    // same, so the horizontal offset keeps its 0.4.
    SendMessageW(framing_window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100, 168));
    SendMessageW(framing_window, WM_LBUTTONUP, 0, MAKELPARAM(100, 168));
    press(2143);                                  // Use
    // Use closes the window and clears the global; the choices are read from the background
    // globals from here on.
    EXPECT_EQ(framing_window, nullptr);
    EXPECT_EQ(background, stored("background.jpeg"));
    EXPECT_FALSE(background_fit);
    EXPECT_NEAR(background_x, 0.4f, 1e-4);
    EXPECT_NEAR(background_y, -0.08f + 0.25f, 1e-4);
    EXPECT_TRUE(exists(stored("background.jpeg")));

    // the same picture again: copied over, nothing deleted
    open_framing_window(nullptr, write("sea.jpeg", png));
    press(2143);
    // Old and new copy have the same path here, so removing the old one after copying would lose
    // the picture just stored.
    EXPECT_TRUE(exists(stored("background.jpeg")));
    EXPECT_TRUE(background_fit);  // a new window starts with fit on, centred
    EXPECT_EQ(background_x, 0.0f);

    // another extension: the new copy stands and the old one goes
    open_framing_window(nullptr, write("sea.verylongext", png));
    press(2143);
    // ".verylongext" is longer than the 8 bytes an extension may have, so the copy is named .img.
    EXPECT_EQ(background, stored("background.img"));
    EXPECT_TRUE(exists(stored("background.img")));
    EXPECT_FALSE(exists(stored("background.jpeg")));
}

TEST_F(Framing, NotAPictureOpensNothing) {
    // A marker value shows that a refused file leaves the present background alone. The first file
    // has a picture's name but not its content, the second does not exist.
    background = "kept";
    open_framing_window(nullptr, write("notes.png", "just some text, not a picture"));
    EXPECT_EQ(framing_window, nullptr);
    open_framing_window(nullptr, folder_ + "\\missing.png");
    EXPECT_EQ(framing_window, nullptr);
    EXPECT_EQ(background, "kept");
}

// --- the login check ------------------------------------------------------------------------------

TEST(LoginCheckWorker, PostsOneRecordToTheMainWindow) {
    QM_REQUIRE_PEERS();
    MailSettings s = dovecot();
    s.smtp_host = "localhost";
    s.smtp_port = test_peers().smtp_port;
    // A message-only window is not shown but has a queue, which is all the worker needs for its
    // result.
    HWND sink = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(sink, nullptr);
    HWND saved = main_window;
    main_window = sink;
    struct Case {
        std::string pass, text_start;
        bool signed_in;
    } cases[] = {
        {"secret1", "Signed in. Inbox has 3 letters. Outgoing server accepted the login.", true},
        {"wrong", "Incoming: ", false},
    };
    for (const Case& c : cases) {
        s.pass = c.pass;
        // The worker is called directly on this thread, which also owns the window. Its message is
        // in the queue once the call returns, so a single look without waiting is enough.
        login_check_worker(s);
        MSG m{};
        ASSERT_TRUE(PeekMessageW(&m, sink, kLoginCheckMessage, kLoginCheckMessage, PM_REMOVE)) << c.pass;
        // The message carries a pointer and the receiver owns the record, so each round frees it
        // after the checks.
        auto* r = reinterpret_cast<LoginCheckResult*>(m.lParam);
        // Only the start is compared: after "Incoming: " the refused login gives a reason whose
        // wording is left open.
        EXPECT_EQ(r->text.rfind(c.text_start, 0), 0u) << r->text;
        EXPECT_EQ(r->signed_in, c.signed_in) << r->text;
        // The record brings back the settings that were tried, so the receiver can tell which
        // login the answer belongs to.
        EXPECT_EQ(r->settings.user, "alice");
        EXPECT_EQ(r->settings.pass, c.pass);
        EXPECT_EQ(r->settings.imap_host, "localhost");
        free_login_check_result(r);
    }
    // The global is put back before the window is destroyed, so it does not name a window that is
    // gone.
    main_window = saved;
    DestroyWindow(sink);
}

}  // namespace
