// Stand-in for the Skrit send until it lands: the main window's status line says it is missing.
#include "letters/skrit_send_standin.h"

#include <windows.h>

void begin_skrit_send(void*, const std::string&, const std::string&, const std::string&, const std::string&, int64_t,
                      const std::string&, const std::string&, const std::string&, const std::string&,
                      const std::string&, const std::string&, bool) {
    auto* text = new std::string("Skrit sending is not built yet.");
    HWND main = FindWindowW(L"PennartMain", nullptr);
    if (!main || !PostMessageW(main, WM_APP + 11, 0, reinterpret_cast<LPARAM>(text))) delete text;
}
