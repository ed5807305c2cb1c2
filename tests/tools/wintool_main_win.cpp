// Test tool: drives a running program from outside with window messages and prints window state.
//   qm_wintool wait CLASS SECONDS     waits for a visible top-level window of CLASS; prints its rect
//   qm_wintool rect CLASS             prints "x y w h" of the window
//   qm_wintool close CLASS            sends WM_CLOSE
//   qm_wintool gone CLASS SECONDS     waits until no window of CLASS is left
// Exit code 0 on success, 1 when the window is not there (or still there, for "gone").
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <cstdlib>

static void print_rect(HWND hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
}

static HWND find_visible(const wchar_t* cls) {
    HWND hwnd = FindWindowW(cls, nullptr);
    return hwnd && IsWindowVisible(hwnd) ? hwnd : nullptr;
}

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: qm_wintool wait|rect|close|gone CLASS [SECONDS]\n");
        return 2;
    }
    const wchar_t* verb = argv[1];
    const wchar_t* cls = argv[2];
    int seconds = argc > 3 ? _wtoi(argv[3]) : 0;
    if (!std::wcscmp(verb, L"wait") || !std::wcscmp(verb, L"gone")) {
        bool want = !std::wcscmp(verb, L"wait");
        for (int i = 0; i <= seconds * 10; ++i) {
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
    HWND hwnd = FindWindowW(cls, nullptr);
    if (!hwnd) return 1;
    if (!std::wcscmp(verb, L"rect")) {
        print_rect(hwnd);
        return 0;
    }
    if (!std::wcscmp(verb, L"close")) return PostMessageW(hwnd, WM_CLOSE, 0, 0) ? 0 : 1;
    return 2;
}
