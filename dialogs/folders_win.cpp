/*
 * Asks for a name in a small window and adds a folder to the shared list. The Create button leads
 * to create_folder, which reads the field, checks the name and appends the folder under
 * state_mutex, then refreshes the main window and closes this one. A refused name leaves the
 * window open with the reason in the status line. new_folder_window holds the one open instance.
 */
#include "dialogs/folders_win.h"

#include <mutex>

#include "core/app_state.h"
#include "core/state_writer.h"
#include "dialogs/folder_names.h"
#include "dialogs/owned_window_win.h"
#include "ui/controls_win.h"
#include "ui/folders_window_ids.h"
#include "ui/letter_list_win.h"
#include "ui/main_window_parts_win.h"
#include "ui/status_line_win.h"
#include "ui/theme_win.h"
#include "ui/window_geometry.h"

namespace {

HWND new_folder_window = nullptr;

void create_folder(HWND window) {
    std::string name = dialog_text(window, folders_id::name);
    {
        // The lock spans check, append and save, so no other holder of state_mutex can add the
        // same name or id in between.
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        std::string refusal = check_new_folder_name(name, shelves);
        if (!refusal.empty()) {
            set_status(refusal);
            return;
        }
        // name was trimmed and cut in place by the check, so the stored form is the checked one.
        // shelf_seq is raised here and belongs to the state saved below.
        shelves.push_back(make_shelf(shelf_seq, name, shelves));
        shelves_open = true;
        save_state();
    }
    // Runs after the lock is released, once the new folder is in shelves, so that the list can
    // show it.
    fill_folder_list();
    if (main_window) layout_main_window(main_window);
    set_status("Folder added.");
    DestroyWindow(window);
}

}  // namespace

LRESULT CALLBACK folder_wnd_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    // Gets each message first, with the address of the window handle; a message it reports as
    // handled goes no further.
    if (handle_close_messages(w, msg, &new_folder_window)) return 0;
    switch (msg) {
    case WM_CREATE:
        CreateWindowExW(0, L"STATIC", L"Folder name", WS_CHILD | WS_VISIBLE, dpi_scale(16), dpi_scale(16),
                        dpi_scale(280), dpi_scale(18), w, nullptr, GetModuleHandleW(nullptr), nullptr);
        make_edit(w, folders_id::name, 0, dpi_scale(16), dpi_scale(40), dpi_scale(280), dpi_scale(24));
        make_button(w, folders_id::create, L"Create", dpi_scale(16), dpi_scale(78), dpi_scale(100), dpi_scale(32));
        make_button(w, folders_id::close, L"Close", dpi_scale(128), dpi_scale(78), dpi_scale(100), dpi_scale(32));
        return 0;
    case WM_DRAWITEM:
        paint_owner_button(reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
        return 1;
    case WM_CTLCOLORSTATIC:
        return colour_child(wp, 0, window_brush);
    case WM_CTLCOLOREDIT:
        return colour_child(wp, 3, field_brush);
    case WM_COMMAND:
        if (LOWORD(wp) == folders_id::create) create_folder(w);
        else if (LOWORD(wp) == folders_id::close) DestroyWindow(w);
        return 0;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

void open_new_folder_window(HWND owner) {
    // A second request raises the existing window and keeps what was typed in it.
    if (new_folder_window) {
        SetForegroundWindow(new_folder_window);
        return;
    }
    if (create_owned_window(&new_folder_window, L"PennartFolder", folder_wnd_proc, L"New folder", owner, 80, 80, 330, 170))
        ShowWindow(new_folder_window, SW_SHOW);
}
