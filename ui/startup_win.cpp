/*
 * Brings the process up, opens the main window and pumps its messages, in that order:
 * prepare_process sets the DPI that open_main_window scales its size by, and loads the saved state
 * and pictures. open_main_window applies the saved placement if it still fits a monitor, and
 * starts placement tracking once the window is shown. run_message_loop then sorts keyboard input
 * between the letter list's Delete, Tab movement, dialog keys and plain dispatch.
 */
#include "ui/startup_win.h"

#include "core/app_state.h"
#include "core/state_damage.h"
#include "core/state_writer.h"
#include "core/text_helpers.h"
#include "core/theme_palettes.h"
#include "letters/email_toll_pass.h"
#include "letters/send_email_worker.h"
#include "mail/mail_check.h"
#include "view/attachment_rules.h"
#include "view/payment_note.h"
#include "paymail/paymail_startup.h"
#include "ui/account_switch_handler.h"
#include "ui/background_picture.h"
#include "ui/controls_win.h"
#include "ui/letter_actions_win.h"
#include "ui/main_window_parts_win.h"
#include "ui/main_window_win.h"
#include "ui/program_globals_win.h"
#include "ui/settings_hooks_win.h"
#include "ui/status_line_win.h"
#include "ui/stored_letters_win.h"
#include "ui/theme_win.h"
#include "ui/ui_globals.h"
#include "ui/window_geometry.h"
#include "ui/window_rules.h"
#include "wallet/wallet_registry.h"

#include <commctrl.h>
#include <curl/curl.h>
#include <objidl.h>
#include <gdiplus.h>
#include <objbase.h>
#include <shlwapi.h>
#include <uxtheme.h>

Gdiplus::Bitmap* logo_bitmap = nullptr;
HICON big_icon = nullptr, small_icon = nullptr;
bool placement_tracking = false;

namespace {

constexpr int kLogoResource = 4001;
constexpr int kIconResource = 101;

// Needs GDI+ running. Each failure leaves logo_bitmap null, which draw_logo accepts.
void load_logo() {
    HINSTANCE module = GetModuleHandleW(nullptr);
    HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(kLogoResource), MAKEINTRESOURCEW(10));  // RT_RCDATA
    if (!res) return;
    HGLOBAL data = LoadResource(module, res);
    DWORD size = SizeofResource(module, res);
    const void* bytes = data ? LockResource(data) : nullptr;
    if (!bytes || size == 0) return;
    IStream* stream = SHCreateMemStream(static_cast<const BYTE*>(bytes), size);
    if (!stream) return;
    Gdiplus::Bitmap* bmp = Gdiplus::Bitmap::FromStream(stream);
    // Drops only this function's reference; the bitmap holds its own on the stream for as long as
    // it needs the data.
    stream->Release();
    // FromStream can return an object even when decoding failed, so the status has to be checked
    // as well as the pointer.
    if (bmp && bmp->GetLastStatus() != Gdiplus::Ok) {
        delete bmp;
        bmp = nullptr;
    }
    logo_bitmap = bmp;
}

void load_icons() {
    HINSTANCE module = GetModuleHandleW(nullptr);
    big_icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, 32, 32, 0));
    // When the 32 x 32 load fails, the system's default icon size is tried.
    if (!big_icon)
        big_icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    small_icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, 16, 16, 0));
}

// The folder of the program's own executable (ANSI code page, no trailing separator); the wallet
// registry keys this copy's binding by it.
std::string program_folder() {
    char path[MAX_PATH * 2] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    // A path that does not fit makes the call return the buffer size, so this test also catches
    // truncation and gives an empty string, not a cut folder name.
    if (n == 0 || n >= sizeof path) return {};
    std::string folder(path, n);
    size_t cut = folder.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : folder.substr(0, cut);
}

// True when the saved placement was applied maximised.
bool apply_saved_placement(HWND w) {
    if (!win_saved) return false;
    RECT saved{win_x, win_y, win_x + win_w, win_y + win_h};
    // The null default matters: a placement on a monitor since unplugged yields no monitor, and
    // the window keeps the position it was created with.
    HMONITOR monitor = MonitorFromRect(&saved, MONITOR_DEFAULTTONULL);
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    if (!monitor || !GetMonitorInfoW(monitor, &mi)) return false;
    if (!saved_placement_usable(PixelRect{saved.left, saved.top, saved.right, saved.bottom},
                                PixelRect{mi.rcWork.left, mi.rcWork.top, mi.rcWork.right, mi.rcWork.bottom}))
        return false;
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    // Reads the current placement first so that the fields not set below keep their values.
    if (!GetWindowPlacement(w, &wp)) return false;
    wp.rcNormalPosition = saved;
    wp.showCmd = win_max ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    // A placement applied in the normal state also returns false, which leaves the caller's own
    // show command in force.
    return SetWindowPlacement(w, &wp) && win_max;
}

// The nearest ancestor (or the window itself) whose class begins with "Pennart".
HWND program_owner(HWND w) {
    while (w) {
        wchar_t cls[64] = {};
        GetClassNameW(w, cls, 64);
        if (is_program_class(cls)) return w;
        // GetParent answers a child's parent but a popup's owner, so the walk can pass from a
        // popup to the window owning it.
        HWND parent = GetParent(w);
        if (!parent || parent == w) return nullptr;
        w = parent;
    }
    return nullptr;
}

// Bit 30 of lParam is set on auto-repeat, so holding the key down counts once. The focus must also
// sit in the main window, on a control whose class delete_key_for_letters accepts.
bool delete_goes_to_trash(const MSG& m) {
    if (m.message != WM_KEYDOWN || m.wParam != VK_DELETE || !main_window || (m.lParam & (1 << 30))) return false;
    HWND focus = GetFocus();
    if (!focus) return false;
    wchar_t cls[64] = {};
    GetClassNameW(focus, cls, 64);
    return delete_key_for_letters(cls) && GetAncestor(focus, GA_ROOT) == main_window;
}

void move_focus_by_tab(HWND owner) {
    HWND focus = GetFocus();
    bool shift = GetKeyState(VK_SHIFT) < 0;
    // Focus outside the owner is no valid starting point; with null the search begins at an end of
    // the tab order.
    HWND start = focus && IsChild(owner, focus) ? focus : nullptr;
    if (HWND next = GetNextDlgTabItem(owner, start, shift)) SetFocus(next);
}

}  // namespace

// The order matters: DPI awareness comes before the DPI query and any window, the libraries before
// the workers that use them, and the installed calls before the saved state is loaded.
void prepare_process() {
    // Without this, GetDpiForSystem would answer 96 whatever the display scale.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    ui_dpi = static_cast<int>(GetDpiForSystem());
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Run here while there is a single thread, because libcurl's global set-up is not thread-safe
    // in every build.
    curl_global_init(CURL_GLOBAL_ALL);
    init_wallet_registry(program_folder(), "Quillet Mail");
    if (run_value_repair) run_value_repair();
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_DATE_CLASSES};
    InitCommonControlsEx(&icc);
    BufferedPaintInit();
    make_fonts();
    Gdiplus::GdiplusStartupInput gsi;
    ULONG_PTR token = 0;
    // If GDI+ does not start, the program goes on without a logo.
    if (Gdiplus::GdiplusStartup(&token, &gsi, nullptr) == Gdiplus::Ok) load_logo();
    load_icons();
    // The upper layers hand the lower ones what they call up, before any worker runs.
    install_paymail_calls();
    install_account_switch_handler();
    install_mail_toll_pass(run_email_toll_pass);
    install_payment_note_reader([](Letter& letter, const std::string& header, const std::string& body) {
        parse_payment_note(letter, header, body);
    });
    install_outgoing_name_rule(is_dangerous_extension);
    // No worker runs yet, so the state is read and saved without the lock; the letters of a large
    // file come after the window appears.
    load_saved_state();
    load_background_picture();
    // The rules acted on each stored letter when it arrived; applying them again here would undo
    // what the user filed since. Moves a failed or interrupted flush left queued go out now.
    flush_server_moves();
    apply_theme(theme);
}

HWND open_main_window(int show) {
    HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = main_wnd_proc;
    wc.hInstance = module;
    wc.hIcon = LoadIconW(module, MAKEINTRESOURCEW(kIconResource));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kMainWindowClass;
    RegisterClassW(&wc);
    // The size is given for 96 DPI: at 144 the window is created 1770 x 1140. WS_EX_APPWINDOW
    // gives this popup-style window its taskbar button.
    HWND w = CreateWindowExW(WS_EX_APPWINDOW, kMainWindowClass, L"Quillet Mail",
                             WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_THICKFRAME | WS_MINIMIZEBOX |
                                 WS_MAXIMIZEBOX,
                             CW_USEDEFAULT, CW_USEDEFAULT, MulDiv(1180, ui_dpi, 96), MulDiv(760, ui_dpi, 96), nullptr,
                             nullptr, module, nullptr);
    main_window = w;
    if (!w) return nullptr;
    WTA_OPTIONS opts{7, 7};
    SetWindowThemeAttribute(w, WTA_NONCLIENT, &opts, sizeof opts);
    // ShowWindow below would otherwise apply the caller's show command and could undo the
    // maximised state just restored.
    if (apply_saved_placement(w)) show = SW_SHOWMAXIMIZED;
    ShowWindow(w, show);
    apply_window_frame(w);
    // Raised after the window is placed and shown and before the recording call, so what is
    // recorded is the placement of the visible window.
    placement_tracking = true;
    record_main_placement();
    UpdateWindow(w);
    // A state file that could not be read in full is reported once, now that there is a status line.
    std::string notice = take_state_load_notice();
    if (!notice.empty()) set_status(notice);
    return w;
}

void run_message_loop() {
    MSG m;
    // GetMessageW returns 0 for WM_QUIT and -1 on an error; both end the loop.
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        // Tested before any dispatch, so the focused control does not see a Delete that trashes
        // letters.
        if (delete_goes_to_trash(m)) {
            trash_selected();
            continue;
        }
        HWND owner = program_owner(m.hwnd);
        wchar_t cls[64] = {};
        if (m.hwnd) GetClassNameW(m.hwnd, cls, 64);
        // Browser windows and windows without a program ancestor handle their own keys; the dialog
        // handling below would take Tab and the arrows away from a web page.
        if (!owner || is_browser_class(cls)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
            continue;
        }
        if (m.message == WM_KEYDOWN && m.wParam == VK_TAB && !(m.lParam & (1 << 30))) {
            HWND focus = GetFocus();
            // Asks the focused control, with the message at hand, whether it uses Tab itself, as
            // an edit field that accepts tabs does. Auto-repeated Tabs skip this block and reach
            // IsDialogMessageW.
            bool wants_tab =
                focus && (SendMessageW(focus, WM_GETDLGCODE, VK_TAB, reinterpret_cast<LPARAM>(&m)) & DLGC_WANTTAB);
            if (!wants_tab) {
                move_focus_by_tab(owner);
                continue;
            }
        }
        // Messages from WM_APP up are not dialog input and go straight to dispatch.
        if (m.message < WM_APP && IsDialogMessageW(owner, &m)) continue;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}
