/*
 * Holds retired GDI handles in one list and popup class names in another, and empties both
 * together in release_retired_gdi_objects. That call first enumerates the calling thread's windows
 * and changes nothing while it finds another program window. ensure_popup_class fills the name
 * list, so a popup opened after a release registers its class afresh with the current
 * window_brush.
 */
#include "ui/gdi_keep_win.h"

#include "ui/program_globals_win.h"
#include "ui/theme_win.h"
#include "ui/window_rules.h"

#include <string>
#include <vector>

namespace {

std::vector<HGDIOBJ> kept;
std::vector<std::wstring> popup_classes;

BOOL CALLBACK find_other_window(HWND w, LPARAM found) {
    if (w == main_window) return TRUE;
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    if (!is_program_class(cls)) return TRUE;
    *reinterpret_cast<bool*>(found) = true;
    // One other window is enough to postpone the release, so the enumeration stops here.
    return FALSE;
}

}  // namespace

void retire_gdi_object(HGDIOBJ object) {
    if (object) kept.push_back(object);
}

void release_retired_gdi_objects() {
    if (kept.empty()) return;
    bool other_open = false;
    EnumThreadWindows(GetCurrentThreadId(), find_other_window, reinterpret_cast<LPARAM>(&other_open));
    if (other_open) return;
    HINSTANCE module = GetModuleHandleW(nullptr);
    // Classes go before the objects, because a class may still name a kept brush as its
    // background.
    for (const std::wstring& cls : popup_classes) UnregisterClassW(cls.c_str(), module);
    popup_classes.clear();
    for (HGDIOBJ o : kept) DeleteObject(o);
    kept.clear();
}

int retired_gdi_object_count() { return static_cast<int>(kept.size()); }

bool ensure_popup_class(const wchar_t* class_name, WNDPROC proc) {
    HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSW known{};
    if (GetClassInfoW(module, class_name, &known)) return true;
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = module;
    wc.hIcon = big_icon;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = window_brush;
    wc.lpszClassName = class_name;
    if (!RegisterClassW(&wc)) return false;
    popup_classes.emplace_back(class_name);
    return true;
}
