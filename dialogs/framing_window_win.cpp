/*
 * Lets the user choose a picture, move it within a preview and keep a copy of it as the main
 * window's background. open_framing_window loads the file and resets the frame_ variables; the
 * buttons and mouse drags change these, and each change triggers a repaint of the preview. The Use
 * button calls use_background, which copies the file, stores the framing in the shared state and
 * saves it. The loaded bitmap belongs to the open window and is deleted in WM_DESTROY.
 */
#include "dialogs/framing_window_win.h"

#include "core/app_state.h"
#include "core/data_root.h"
#include "core/state_writer.h"
#include "core/text_helpers.h"
#include "dialogs/background_framing.h"
#include "dialogs/popup_kit_win.h"
#include "ui/background_paint_win.h"
#include "ui/background_picture.h"
#include "ui/controls_win.h"
#include "ui/framing_window_ids.h"
#include "ui/gdiplus_win.h"
#include "ui/owner_button_win.h"
#include "ui/status_line_win.h"
#include "ui/theme_win.h"
#include "ui/window_geometry.h"

#include <shobjidl.h>
#include <windowsx.h>

#include <mutex>

namespace {

// Owned by the framing window from the moment open_framing_window stores it here until WM_DESTROY.
Gdiplus::Bitmap* frame_picture = nullptr;
std::string frame_path;
bool frame_fit = true;
// Picture offsets, changed by the arrow buttons through nudge and by dragging.
float frame_x = 0, frame_y = 0;
bool frame_dragging = false;
POINT drag_start{};
// The offsets as they were when the drag began; moves are measured from these.
float drag_x = 0, drag_y = 0;

void paint_framing(HWND w) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT client;
    GetClientRect(w, &client);
    paint_window_header(dc, client, L"Background", dpi_scale(48));
    RECT pr = preview_rect(w);
    const int pw = pr.right - pr.left, ph = pr.bottom - pr.top;
    // The preview is drawn into a memory bitmap and copied in one step, so a drag doesn't show
    // half-drawn frames. Inside the bitmap the preview starts at 0, 0, whatever its place in the
    // window.
    if (pw > 0 && ph > 0) {
        HDC mem = CreateCompatibleDC(dc);
        HBITMAP bmp = CreateCompatibleBitmap(dc, pw, ph);
        HGDIOBJ old = SelectObject(mem, bmp);
        paint_background_picture(mem, frame_picture, frame_fit, RECT{0, 0, pw, ph}, 0, 0, frame_x, frame_y);
        BitBlt(dc, pr.left, pr.top, pw, ph, mem, 0, 0, SRCCOPY);
        // A bitmap can't be deleted while it is selected into a device context, so the old one
        // goes back first.
        SelectObject(mem, old);
        DeleteObject(bmp);
        DeleteDC(mem);
        HPEN pen = CreatePen(PS_SOLID, dpi_scale(2), palette(7));
        HGDIOBJ old_pen = SelectObject(dc, pen);
        // The null brush makes Rectangle draw just the border and leave the picture inside it
        // alone.
        HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, pr.left, pr.top, pr.right - 1, pr.bottom - 1);
        SelectObject(dc, old_brush);
        SelectObject(dc, old_pen);
        DeleteObject(pen);
    }
    EndPaint(w, &ps);
}

// Clamping after each step keeps repeated clicks from pushing the offset beyond what clamp_offset
// allows.
void nudge(HWND w, float dx, float dy) {
    frame_x = clamp_offset(frame_x + dx);
    frame_y = clamp_offset(frame_y + dy);
    InvalidateRect(w, nullptr, FALSE);
}

void on_framing_command(HWND w, int id) {
    switch (id) {
    case framing_id::fit:
    case framing_id::fill:
        frame_fit = id == framing_id::fit;
        // popup_selection gets a copy of the choice, and both buttons are repainted because one
        // gains the selected look as the other loses it.
        popup_selection.framing_fit = frame_fit;
        InvalidateRect(GetDlgItem(w, framing_id::fit), nullptr, FALSE);
        InvalidateRect(GetDlgItem(w, framing_id::fill), nullptr, FALSE);
        InvalidateRect(w, nullptr, FALSE);
        break;
    case framing_id::left:
        nudge(w, -kOffsetStep, 0);
        break;
    case framing_id::right:
        nudge(w, kOffsetStep, 0);
        break;
    case framing_id::up:
        nudge(w, 0, -kOffsetStep);
        break;
    case framing_id::down:
        nudge(w, 0, kOffsetStep);
        break;
    case framing_id::use: {
        std::string path = frame_path;
        // Has to run before DestroyWindow, whose WM_DESTROY clears frame_path and the picture.
        use_background(path);
        DestroyWindow(w);
        break;
    }
    case framing_id::cancel:
        DestroyWindow(w);
        break;
    }
}

LRESULT CALLBACK framing_wnd_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    switch (msg) {
    case WM_PAINT:
        paint_framing(w);
        return 0;
    case WM_COMMAND:
        on_framing_command(w, LOWORD(wp));
        return 0;
    case WM_LBUTTONDOWN: {
        POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        RECT pr = preview_rect(w);
        if (!PtInRect(&pr, pt)) return 0;
        frame_dragging = true;
        drag_start = pt;
        drag_x = frame_x, drag_y = frame_y;
        // Capture keeps move and release messages coming when the mouse leaves the window;
        // otherwise a release outside would leave the drag running.
        SetCapture(w);
        return 0;
    }
    case WM_MOUSEMOVE: {
        if (!frame_dragging) return 0;
        RECT pr = preview_rect(w);
        const int pw = pr.right - pr.left, ph = pr.bottom - pr.top;
        if (pw <= 0 || ph <= 0) return 0;
        // Each move is worked out from the start of the drag and not from the previous move, so
        // rounding errors don't add up. Coordinates may be negative during capture, which the
        // signed GET_X_LPARAM and GET_Y_LPARAM allow for.
        frame_x = dragged_offset(drag_x, drag_start.x, GET_X_LPARAM(lp), pw);
        frame_y = dragged_offset(drag_y, drag_start.y, GET_Y_LPARAM(lp), ph);
        InvalidateRect(w, nullptr, FALSE);
        return 0;
    }
    case WM_LBUTTONUP:
        if (frame_dragging) {
            frame_dragging = false;
            ReleaseCapture();
        }
        return 0;
    case WM_DESTROY:
        // Cleans up for every way of closing. The path, the picture and the drag flag must not
        // carry over to the next window.
        delete frame_picture;
        frame_picture = nullptr;
        frame_path.clear();
        frame_dragging = false;
        if (framing_window == w) framing_window = nullptr;
        return 0;
    // Colour requests get the system's default answer here and so never reach popup_conventions.
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
        return DefWindowProcW(w, msg, wp, lp);
    }
    if (popup_conventions(w, msg, wp, lp, &framing_window, 0, &result)) return result;
    return DefWindowProcW(w, msg, wp, lp);
}

}  // namespace

SIZE preview_size() {
    int cw = 0, ch = 0;
    RECT client;
    // Without a main window the size is worked out from 0 by 0.
    if (main_window && GetClientRect(main_window, &client)) cw = client.right, ch = client.bottom;
    PreviewSize p = preview_size_for(cw, ch);
    return {dpi_scale(p.w), dpi_scale(p.h)};
}

RECT preview_rect(HWND window) {
    SIZE p = preview_size();
    RECT client{0, 0, 0, 0};
    if (window) GetClientRect(window, &client);
    // Centred across the window: a client width of 500 and a preview of 320 give left 90 and right
    // 410. The scaled 64 leaves room below the 48 high header.
    int left = (client.right - p.cx) / 2, top = dpi_scale(64);
    return {left, top, left + p.cx, top + p.cy};
}

// Returns the path in UTF-8, or an empty string when the user cancels, a step fails or the item
// has no file system path. COM must already be initialised on the calling thread.
std::string pick_background_file(HWND owner) {
    IFileOpenDialog* dialog = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog))))
        return "";
    std::string picked;
    const COMDLG_FILTERSPEC types[] = {{L"Pictures", L"*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.webp"},
                                       {L"All files", L"*.*"}};
    IShellItem* item = nullptr;
    // The chain stops at the first failure; cancelling makes Show return a failure code, so item
    // stays null and needs no release.
    if (SUCCEEDED(dialog->SetFileTypes(2, types)) && SUCCEEDED(dialog->SetTitle(L"Background")) &&
        SUCCEEDED(dialog->Show(owner)) && SUCCEEDED(dialog->GetResult(&item))) {
        PWSTR path = nullptr;
        if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path) {
            picked = to_utf8(path);
            CoTaskMemFree(path);
        }
        item->Release();
    }
    dialog->Release();
    return picked;
}

void open_framing_window(HWND owner, const std::string& path) {
    if (path.empty()) return;
    // The old window goes first, since its WM_DESTROY deletes frame_picture and would otherwise
    // take the new one with it.
    if (framing_window) DestroyWindow(framing_window);
    auto* picture = new Gdiplus::Bitmap(from_utf8(path).c_str());
    if (picture->GetLastStatus() != Gdiplus::Ok || picture->GetWidth() == 0) {
        delete picture;
        set_status("That picture could not be opened.");
        return;
    }
    bool created = false;
    HWND w = open_popup(&framing_window, L"PennartFrame", framing_wnd_proc, L"Background", owner, &created);
    // Until it is stored in frame_picture, the bitmap belongs to this function and is deleted on
    // each early return.
    if (!w || !created) {
        delete picture;
        return;
    }
    frame_picture = picture;
    frame_path = path;
    frame_fit = true;
    popup_selection.framing_fit = true;
    frame_x = frame_y = 0;
    frame_dragging = false;
    SIZE p96{0, 0};
    {
        int cw = 0, ch = 0;
        RECT client;
        if (main_window && GetClientRect(main_window, &client)) cw = client.right, ch = client.bottom;
        // The unscaled size is needed here, because framing_layout's results are scaled one by one
        // below; preview_size would scale them twice.
        PreviewSize p = preview_size_for(cw, ch);
        p96 = {p.w, p.h};
    }
    FramingLayout l = framing_layout({static_cast<int>(p96.cx), static_cast<int>(p96.cy)});
    auto s = dpi_scale;
    SetWindowPos(w, nullptr, 0, 0, s(l.client_w + 16), s(l.buttons_y + 80), SWP_NOZORDER | SWP_NOACTIVATE);
    const int y0 = l.buttons_y;
    make_button(w, framing_id::fit, L"Fit", s(18), s(y0), s(80), s(32));
    make_button(w, framing_id::fill, L"Fill", s(106), s(y0), s(80), s(32));
    const struct {
        int id;
        const wchar_t* text;
    } moves[] = {{framing_id::left, L"Left"}, {framing_id::right, L"Right"}, {framing_id::up, L"Up"},
                 {framing_id::down, L"Down"}};
    // Buttons 80 wide with gaps of 8: the four start at 18, 106, 194 and 282, the first two in
    // line with Fit and Fill above.
    for (int i = 0; i < 4; ++i) make_button(w, moves[i].id, moves[i].text, s(18 + 88 * i), s(y0 + 40), s(80), s(32));
    make_button(w, framing_id::use, L"Use", s(18), s(y0 + 80), s(90), s(32));
    make_button(w, framing_id::cancel, L"Cancel", s(116), s(y0 + 80), s(90), s(32));
    show_popup(w, s(l.client_w), s(l.client_h));
}

void use_background(const std::string& path) {
    // The framing comes from the frame_ variables and not from parameters, so they must be set
    // before the call.
    const bool fit = frame_fit;
    const float x = frame_x, y = frame_y;
    if (path.empty()) return;
    std::wstring folder = from_utf8(data_root_utf8()) + L"\\pennart";
    // The result is not checked, as the call also fails when the folder exists; a folder that is
    // really missing shows up as a failed copy.
    CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring destination = folder + L"\\background" + from_utf8(background_extension(path));
    if (!CopyFileW(from_utf8(path).c_str(), destination.c_str(), FALSE)) {
        set_status("That picture could not be copied.");
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    // The copy's name changes only with its extension. An earlier copy is deleted only if its path
    // differs, ignoring case as Windows does; with the same path, the delete would hit the file
    // just written.
    if (!background.empty() && lower_copy(background) != lower_copy(to_utf8(destination)))
        DeleteFileW(from_utf8(background).c_str());
    background = to_utf8(destination);
    background_fit = fit;
    background_x = x;
    background_y = y;
    load_background_picture();
    if (!background_bitmap) {
        set_status("That picture could not be opened.");
        return;
    }
    save_state();
    report_secret_save();
    if (main_window) {
        InvalidateRect(main_window, nullptr, TRUE);
        InvalidateRect(GetDlgItem(main_window, kStatusLineId), nullptr, FALSE);
    }
    set_status("Background set.");
}
