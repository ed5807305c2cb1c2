// Entry of QuilletMailSetup: a silent install or removal without a window, or the setup window.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <objidl.h>
#include <gdiplus.h>

#include <string>
#include <vector>

#include "installer/install.h"
#include "installer/setup_rules.h"
#include "installer/setup_state.h"
#include "installer/setup_window.h"
#include "installer/uninstall.h"

namespace {

// Returns the arguments behind the program name. If the split fails the list is empty, which
// parses to an install with a window. CommandLineToArgvW hands out one block, so the strings are
// copied before the single LocalFree.
std::vector<std::wstring> command_arguments() {
    std::vector<std::wstring> args;
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    LocalFree(argv);
    return args;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show_command) {
    SetupCommand cmd = parse_setup_args(command_arguments());
    // Runs before DPI, COM and GDI+ are set up, so the helper needs none of their shutdown calls.
    if (cmd.finish_removal) return finish_removal(cmd.wait_pid, cmd.folder);

    using SetContextFn = BOOL(WINAPI*)(HANDLE);
    // Looked up at run time because older Windows lacks the function, and a static import would
    // stop the program from loading.
    auto set_context = reinterpret_cast<SetContextFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
    if (set_context) set_context(reinterpret_cast<HANDLE>(-4) /* PER_MONITOR_AWARE_V2 */);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Gdiplus::GdiplusStartupInput gdiplus_input;
    ULONG_PTR gdiplus_token = 0;
    Gdiplus::GdiplusStartup(&gdiplus_token, &gdiplus_input, nullptr);
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    using GetDpiFn = UINT(WINAPI*)();
    auto get_dpi = reinterpret_cast<GetDpiFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForSystem")));
    setup_dpi = get_dpi ? static_cast<int>(get_dpi()) : 96;
    uninstall_mode = cmd.uninstall;

    int exit_code = 0;
    if (cmd.silent) {
        if (uninstall_mode) {
            run_uninstall(nullptr);
        } else {
            // The flag starts as true and a silent run has no option row to clear it.
            open_when_done = false;
            run_install(nullptr, cmd.folder.empty() ? default_install_dir() : cmd.folder);
        }
        exit_code = setup_done ? 0 : 1;
    } else if (open_setup_window(show_command)) {
        MSG msg;
        // GetMessageW gives 0 for WM_QUIT and -1 on failure; both end the loop.
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // Deletes the GDI+ logo, so it has to come before GdiplusShutdown. After a silent run the
    // handles it releases are still null.
    close_setup_window_resources();
    Gdiplus::GdiplusShutdown(gdiplus_token);
    CoUninitialize();
    return exit_code;
}
