// The real program with test hooks taken from its command line, for the GUI tests that need it to
// reach the loopback peers over HTTPS: "--product-page URL" (the page the update check reads),
// "--ca FILE" (the run's test CA, trusted besides the Windows store), and "--woc URL", "--arc URL"
// and "--ord URL" (the chain explorer, the broadcaster and the ordinals indexer), and "--hold-letters
// FILE" (the letters of a large state file are read only once FILE exists). The program's own entry
// runs unchanged after that.
#include "core/core_test_hooks.h"
#include "core/service_settings.h"
#include "core/text_helpers.h"
#include "ui/version_text.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <string>

#define wWinMain program_entry
#include "app/winmain_win.cpp"
#undef wWinMain

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR command_line, int show) {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    for (int i = 1; argv && i + 1 < argc; i += 2) {
        if (!std::wcscmp(argv[i], L"--product-page")) product_page_url = to_utf8(argv[i + 1]);
        if (!std::wcscmp(argv[i], L"--ca")) tls_test_ca_file = to_utf8(argv[i + 1]);
        if (!std::wcscmp(argv[i], L"--woc")) woc_base = to_utf8(argv[i + 1]);
        if (!std::wcscmp(argv[i], L"--arc")) arc_base = to_utf8(argv[i + 1]);
        if (!std::wcscmp(argv[i], L"--ord")) ordinals_base = to_utf8(argv[i + 1]);
        if (!std::wcscmp(argv[i], L"--hold-letters")) {
            std::wstring go = argv[i + 1];
            stored_letters_test_pause = [go] {
                while (GetFileAttributesW(go.c_str()) == INVALID_FILE_ATTRIBUTES) Sleep(20);
            };
        }
    }
    if (argv) LocalFree(argv);
    return program_entry(instance, previous, command_line, show);
}
