// Test tool: drives a running program from outside with window messages and prints window state.
//   qm_wintool wait CLASS SECONDS     waits for a visible top-level window of CLASS; prints its rect
//   qm_wintool rect CLASS             prints "x y w h" of the window
//   qm_wintool close CLASS            sends WM_CLOSE
//   qm_wintool gone CLASS SECONDS     waits until no window of CLASS is left
//   qm_wintool info CLASS             prints "title|zoomed|style" (style in hex)
//   qm_wintool client CLASS           prints "w h" of the client area
//   qm_wintool hittest CLASS X Y      prints the WM_NCHITTEST answer for client point X,Y
//   qm_wintool click CLASS X Y        posts a left click (down and up) at client point X,Y
//   qm_wintool drag CLASS X1 Y1 X2 Y2 posts a left-button drag: down at client point X1,Y1, a move
//                                     to X2,Y2 and up there, in that order
//   qm_wintool childrect CLASS ID     prints "x y w h" of child control ID in the client area
//   qm_wintool move CLASS X Y W H     moves and sizes the window
//   qm_wintool text CLASS ID          prints the window text of child control ID (UTF-8)
//   qm_wintool command CLASS ID       posts the BN_CLICKED command of child control ID
//   qm_wintool lbdata CLASS ID        prints the item data of every row of list box ID
//   qm_wintool lbcur CLASS ID         prints the selected row of list box ID (-1 for none)
//   qm_wintool lbsel CLASS ID ROW     selects ROW of list box ID and tells its parent (LBN_SELCHANGE)
//   qm_wintool lbtop CLASS ID [ROW]   scrolls list box ID to show ROW at its top (when given), then
//                                     prints its top row
//   qm_wintool clickchild CLASS ID X Y  posts a left click at client point X,Y of child control ID
//   qm_wintool screen -               prints "w h" of the primary monitor's work area
//   qm_wintool settext CLASS ID TEXT  sets the text of child control ID
//   qm_wintool cbsel CLASS ID ROW     selects ROW of combo box ID and tells its parent (CBN_SELCHANGE)
//   qm_wintool lbtext CLASS ID        prints the text of every row of list box ID, one per line
//   qm_wintool enabled CLASS ID       prints 1 when child control ID takes input, else 0
//   qm_wintool notify CLASS ID CODE   posts the command notification CODE of child control ID
//   qm_wintool check CLASS ID STATE   sets check box ID to STATE (0 or 1); "checked CLASS ID" prints it
//   qm_wintool clipboard -            prints the clipboard's text, then each secret-marking format
//                                     ("ExcludeClipboardContentFromMonitorProcessing",
//                                     "CanIncludeInClipboardHistory", "CanUploadToCloudClipboard")
//                                     as NAME=DWORD value, or NAME=absent
//   qm_wintool shown CLASS ID         prints 1 when child control ID is visible, else 0
//   qm_wintool protect TEXT           prints TEXT protected for this user as the state file keeps it
// Exit code 0 on success, 1 when the window is not there (or still there, for "gone").
#include "core/secrets.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

static void print_rect(HWND hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
}

static HWND find_visible(const wchar_t* cls) {
    HWND hwnd = FindWindowW(cls, nullptr);
    return hwnd && IsWindowVisible(hwnd) ? hwnd : nullptr;
}

static std::string child_text(HWND hwnd, int id) {
    HWND c = GetDlgItem(hwnd, id);
    if (!c) return {};
    wchar_t buf[1024] = {};
    SendMessageW(c, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buf));
    char out[4096] = {};
    WideCharToMultiByte(CP_UTF8, 0, buf, -1, out, sizeof out, nullptr, nullptr);
    return out;
}

static std::string narrow(const wchar_t* w) {
    char out[4096] = {};
    WideCharToMultiByte(CP_UTF8, 0, w, -1, out, sizeof out, nullptr, nullptr);
    return out;
}

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: qm_wintool VERB CLASS [ARGS]\n");
        return 2;
    }
    const wchar_t* verb = argv[1];
    const wchar_t* cls = argv[2];
    if (!std::wcscmp(verb, L"protect")) {
        std::printf("%s\n", protect_secret(narrow(cls)).c_str());
        return 0;
    }
    auto arg = [&](int i) { return argc > i ? _wtoi(argv[i]) : 0; };
    if (!std::wcscmp(verb, L"wait") || !std::wcscmp(verb, L"gone")) {
        bool want = !std::wcscmp(verb, L"wait");
        for (int i = 0; i <= arg(3) * 10; ++i) {
            HWND hwnd = find_visible(cls);
            if (want && hwnd) {
                print_rect(hwnd);
                return 0;
            }
            if (!want && !FindWindowW(cls, nullptr)) return 0;
            Sleep(100);
        }
        return 1;
    }
    if (!std::wcscmp(verb, L"clipboard")) {
        if (!OpenClipboard(nullptr)) return 1;
        std::wstring text;
        if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
            if (auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
                text = p;
                GlobalUnlock(h);
            }
        }
        std::printf("%s\n", narrow(text.c_str()).c_str());
        for (const wchar_t* name : {L"ExcludeClipboardContentFromMonitorProcessing", L"CanIncludeInClipboardHistory",
                                    L"CanUploadToCloudClipboard"}) {
            HANDLE h = GetClipboardData(RegisterClipboardFormatW(name));
            const auto* p = h ? static_cast<const DWORD*>(GlobalLock(h)) : nullptr;
            if (p) {
                std::printf("%s=%lu\n", narrow(name).c_str(), static_cast<unsigned long>(*p));
                GlobalUnlock(h);
            } else {
                std::printf("%s=absent\n", narrow(name).c_str());
            }
        }
        CloseClipboard();
        return 0;
    }
    if (!std::wcscmp(verb, L"screen")) {
        RECT work;
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        std::printf("%ld %ld\n", work.right - work.left, work.bottom - work.top);
        return 0;
    }
    HWND hwnd = FindWindowW(cls, nullptr);
    if (!hwnd) return 1;
    if (!std::wcscmp(verb, L"rect")) {
        print_rect(hwnd);
        return 0;
    }
    if (!std::wcscmp(verb, L"close")) return PostMessageW(hwnd, WM_CLOSE, 0, 0) ? 0 : 1;
    if (!std::wcscmp(verb, L"info")) {
        wchar_t title[256] = {};
        GetWindowTextW(hwnd, title, 256);
        std::printf("%s|%d|%08lx\n", narrow(title).c_str(), IsZoomed(hwnd) ? 1 : 0,
                    static_cast<unsigned long>(GetWindowLongPtrW(hwnd, GWL_STYLE)));
        return 0;
    }
    if (!std::wcscmp(verb, L"client")) {
        RECT r;
        GetClientRect(hwnd, &r);
        std::printf("%ld %ld\n", r.right, r.bottom);
        return 0;
    }
    if (!std::wcscmp(verb, L"hittest") || !std::wcscmp(verb, L"click")) {
        POINT pt{arg(3), arg(4)};
        if (!std::wcscmp(verb, L"click")) {
            LPARAM lp = MAKELPARAM(pt.x, pt.y);
            PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, lp);
            PostMessageW(hwnd, WM_LBUTTONUP, 0, lp);
            return 0;
        }
        ClientToScreen(hwnd, &pt);
        std::printf("%ld\n", static_cast<long>(SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y))));
        return 0;
    }
    if (!std::wcscmp(verb, L"drag")) {
        // Posted after one another, the three arrive in order ahead of any real mouse input; the
        // window takes the capture on the down, so the move and the up reach it wherever they are.
        LPARAM from = MAKELPARAM(arg(3), arg(4)), to = MAKELPARAM(arg(5), arg(6));
        return PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, from) &&
                       PostMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, to) && PostMessageW(hwnd, WM_LBUTTONUP, 0, to)
                   ? 0
                   : 1;
    }
    if (!std::wcscmp(verb, L"childrect")) {
        HWND c = GetDlgItem(hwnd, arg(3));
        if (!c) return 1;
        RECT r;
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
        std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
        return 0;
    }
    if (!std::wcscmp(verb, L"move"))
        return SetWindowPos(hwnd, nullptr, arg(3), arg(4), arg(5), arg(6), SWP_NOZORDER | SWP_NOACTIVATE) ? 0 : 1;
    if (!std::wcscmp(verb, L"command")) {
        HWND c = GetDlgItem(hwnd, arg(3));
        return c && PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(arg(3), BN_CLICKED), reinterpret_cast<LPARAM>(c)) ? 0 : 1;
    }
    if (!std::wcscmp(verb, L"lbdata") || !std::wcscmp(verb, L"lbcur") || !std::wcscmp(verb, L"lbsel") ||
        !std::wcscmp(verb, L"lbtop")) {
        HWND c = GetDlgItem(hwnd, arg(3));
        if (!c) return 1;
        if (!std::wcscmp(verb, L"lbtop")) {
            if (argc > 4) SendMessageW(c, LB_SETTOPINDEX, static_cast<WPARAM>(arg(4)), 0);
            std::printf("%ld\n", static_cast<long>(SendMessageW(c, LB_GETTOPINDEX, 0, 0)));
            return 0;
        }
        if (!std::wcscmp(verb, L"lbcur")) {
            std::printf("%ld\n", static_cast<long>(SendMessageW(c, LB_GETCURSEL, 0, 0)));
            return 0;
        }
        if (!std::wcscmp(verb, L"lbsel")) {
            // Posted, not sent: a sent message is taken ahead of the commands posted before it, so a
            // selection sent after a posted box switch would land on the list the switch then refills.
            return PostMessageW(c, LB_SETCURSEL, static_cast<WPARAM>(arg(4)), 0) &&
                           PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(arg(3), LBN_SELCHANGE), reinterpret_cast<LPARAM>(c))
                       ? 0
                       : 1;
        }
        LRESULT n = SendMessageW(c, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i)
            std::printf(i ? " %lld" : "%lld", static_cast<long long>(SendMessageW(c, LB_GETITEMDATA, static_cast<WPARAM>(i), 0)));
        std::printf("\n");
        return 0;
    }
    if (!std::wcscmp(verb, L"clickchild")) {
        HWND c = GetDlgItem(hwnd, arg(3));
        if (!c) return 1;
        LPARAM lp = MAKELPARAM(arg(4), arg(5));
        PostMessageW(c, WM_LBUTTONDOWN, MK_LBUTTON, lp);
        PostMessageW(c, WM_LBUTTONUP, 0, lp);
        return 0;
    }
    if (!std::wcscmp(verb, L"settext")) {
        HWND c = GetDlgItem(hwnd, arg(3));
        return c && argc > 4 && SendMessageW(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[4])) ? 0 : 1;
    }
    if (!std::wcscmp(verb, L"cbsel")) {
        HWND c = GetDlgItem(hwnd, arg(3));
        // posted in order behind the commands before it, like lbsel; a row the box lacks is refused
        if (!c || arg(4) < 0 || arg(4) >= SendMessageW(c, CB_GETCOUNT, 0, 0)) return 1;
        return PostMessageW(c, CB_SETCURSEL, static_cast<WPARAM>(arg(4)), 0) &&
                       PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(arg(3), CBN_SELCHANGE), reinterpret_cast<LPARAM>(c))
                   ? 0
                   : 1;
    }
    if (!std::wcscmp(verb, L"notify")) {
        HWND c = GetDlgItem(hwnd, arg(3));
        return c && PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(arg(3), arg(4)), reinterpret_cast<LPARAM>(c)) ? 0 : 1;
    }
    if (!std::wcscmp(verb, L"check") || !std::wcscmp(verb, L"checked")) {
        HWND c = GetDlgItem(hwnd, arg(3));
        if (!c) return 1;
        if (!std::wcscmp(verb, L"check")) SendMessageW(c, BM_SETCHECK, arg(4) ? BST_CHECKED : BST_UNCHECKED, 0);
        else std::printf("%d\n", static_cast<int>(SendMessageW(c, BM_GETCHECK, 0, 0)));
        return 0;
    }
    if (!std::wcscmp(verb, L"enabled")) {
        HWND c = GetDlgItem(hwnd, arg(3));
        if (!c) return 1;
        std::printf("%d\n", IsWindowEnabled(c) ? 1 : 0);
        return 0;
    }
    if (!std::wcscmp(verb, L"lbtext")) {
        HWND c = GetDlgItem(hwnd, arg(3));
        if (!c) return 1;
        LRESULT n = SendMessageW(c, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            wchar_t row[1024] = {};
            if (SendMessageW(c, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) < 1024)
                SendMessageW(c, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(row));
            std::printf("%s\n", narrow(row).c_str());
        }
        return 0;
    }
    if (!std::wcscmp(verb, L"text")) {
        std::printf("%s\n", child_text(hwnd, arg(3)).c_str());
        return 0;
    }
    if (!std::wcscmp(verb, L"shown")) {
        HWND c = GetDlgItem(hwnd, arg(3));
        if (!c) return 1;
        std::printf("%d\n", IsWindowVisible(c) ? 1 : 0);
        return 0;
    }
    return 2;
}
