/*
 * Creates the shared fonts and the themed buttons and edits, and replaces the controls' window
 * procedures to change hover, cursor, Tab, Enter and paste behaviour. make_button and make_edit
 * create a control and pass it to subclass_with, which keeps the system's own procedure in one
 * slot per kind; the replacements handle a few messages and forward the rest to that slot.
 * make_fonts has to run before set_font_on_children, which sends whatever ui_font holds at that
 * moment. A single-line edit centres its text when that font message reaches it.
 */
#include "ui/controls_win.h"

#include "core/app_state.h"
#include "core/text_helpers.h"
#include "core/theme_palettes.h"
#include "ui/gdi_keep_win.h"
#include "ui/ui_globals.h"
#include "ui/window_geometry.h"
#include "ui/window_rules.h"

#include <commctrl.h>
#include <uxtheme.h>

HFONT title_font = nullptr, ui_font = nullptr, small_font = nullptr;

namespace {

// Class procedures the subclassed controls pass messages on to, taken from the first control of each
// kind (every control of a kind shares its class procedure).
WNDPROC button_class_proc = nullptr;
WNDPROC single_edit_class_proc = nullptr;
WNDPROC multi_edit_class_proc = nullptr;

const wchar_t kHot[] = L"hot";

HFONT make_font(const wchar_t* face, int px, int weight) {
    // A negative height asks for the character height without internal leading, so px is the size
    // of the letters and not of the line.
    return CreateFontW(-dpi_scale(px), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
}

LRESULT CALLBACK hover_button_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_SETCURSOR:
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
    case WM_ERASEBKGND:
        // Tells Windows the background is already erased. The owner-draw paint covers the face,
        // and erasing before it would flicker at each hover change.
        return 1;
    case WM_NCPAINT:
        return 0;
    case WM_MOUSEMOVE:
        // The property is the hover flag and also keeps tracking from being requested on every
        // move. TrackMouseEvent reports one leave only; WM_MOUSELEAVE then clears the property,
        // and the next move starts again.
        if (!GetPropW(w, kHot)) {
            SetPropW(w, kHot, reinterpret_cast<HANDLE>(1));
            TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, w, 0};
            TrackMouseEvent(&t);
            InvalidateRect(w, nullptr, FALSE);
        }
        break;
    case WM_MOUSELEAVE:
        RemovePropW(w, kHot);
        InvalidateRect(w, nullptr, FALSE);
        break;
    case WM_NCDESTROY:
        // A button can be destroyed while still hot, and a window's properties have to be removed
        // before it is gone.
        RemovePropW(w, kHot);
        break;
    }
    return CallWindowProcW(button_class_proc, w, msg, wp, lp);
}

LRESULT no_tab_dlgcode(WNDPROC base, HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    // Asks the class procedure first and clears a single bit, so whatever else the edit wants from
    // the keyboard is kept.
    return CallWindowProcW(base, w, msg, wp, lp) & ~static_cast<LRESULT>(DLGC_WANTTAB);
}

// Copies the text while the handle is locked, since the pointer is not valid after the unlock, and
// closes the clipboard before changing the edit. If the clipboard cannot be opened or holds no
// Unicode text, the edit and its selection stay untouched. The TRUE in EM_REPLACESEL lets the
// paste be undone.
void paste_one_line(HWND w) {
    if (!OpenClipboard(w)) return;
    std::wstring text;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
            text = p;
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    text = paste_as_one_line(std::move(text));
    if (!text.empty()) SendMessageW(w, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
}

LRESULT CALLBACK single_line_edit_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_SETFONT: {
        // The class procedure must store the font first, because the measuring below asks the edit
        // for it with WM_GETFONT.
        LRESULT r = CallWindowProcW(single_edit_class_proc, w, msg, wp, lp);
        HFONT font = reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0));
        if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        HDC dc = GetDC(w);
        if (dc) {
            HGDIOBJ old = SelectObject(dc, font);
            TEXTMETRICW tm{};
            GetTextMetricsW(dc, &tm);
            SelectObject(dc, old);
            ReleaseDC(w, dc);
            RECT rc;
            GetClientRect(w, &rc);
            // Half the spare height moves the top of the text area down: a client height of 24 and
            // a text height of 16 give 4. With no spare height the rectangle stays as it was.
            // EM_SETRECT works only on multi-line edits, which these are underneath.
            int offset = (rc.bottom - rc.top - tm.tmHeight) / 2;
            if (offset > 0) {
                rc.top += offset;
                SendMessageW(w, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&rc));
            }
        }
        return r;
    }
    case WM_GETDLGCODE:
        return no_tab_dlgcode(single_edit_class_proc, w, msg, wp, lp);
    case WM_KEYDOWN:
        // Underneath this is a multi-line edit, where Enter would start a new line. The key is
        // stopped here and its characters in WM_CHAR, where 10 also arrives from Ctrl+Enter.
        if (wp == VK_RETURN) return 0;
        break;
    case WM_CHAR:
        if (wp == 13 || wp == 10) return 0;
        break;
    case WM_PASTE:
        paste_one_line(w);
        return 0;
    }
    return CallWindowProcW(single_edit_class_proc, w, msg, wp, lp);
}

LRESULT CALLBACK no_tab_edit_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_GETDLGCODE) return no_tab_dlgcode(multi_edit_class_proc, w, msg, wp, lp);
    return CallWindowProcW(multi_edit_class_proc, w, msg, wp, lp);
}

// Installs `proc` on the control and keeps the class procedure it replaced in `slot` the first time.
void subclass_with(HWND w, WNDPROC& slot, WNDPROC proc) {
    LONG_PTR old = SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    // Once filled, the slot is never overwritten. Installing twice on one control returns our own
    // procedure as the old one, and storing that would make it call itself without end.
    if (!slot) slot = reinterpret_cast<WNDPROC>(old);
}

}  // namespace

// Windows already open go on using the old handles until they are sent the new ones, so a change
// of ui_dpi also needs set_font_on_children for each of them.
void make_fonts() {
    retire_gdi_object(title_font);
    retire_gdi_object(ui_font);
    retire_gdi_object(small_font);
    title_font = make_font(L"Georgia", 26, FW_BOLD);
    ui_font = make_font(L"Segoe UI", 15, FW_NORMAL);
    small_font = make_font(L"Segoe UI", 12, FW_NORMAL);
}

BOOL CALLBACK set_child_font_proc(HWND child, LPARAM font) {
    SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    return TRUE;
}

void set_font_on_children(HWND window) {
    EnumChildWindows(window, set_child_font_proc, reinterpret_cast<LPARAM>(ui_font));
}

HWND make_button(HWND parent, int id, const std::wstring& text, int x, int y, int w, int h) {
    HWND b = CreateWindowExW(0, L"BUTTON", text.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, x, y, w, h,
                             parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                             nullptr);
    if (!b) return nullptr;
    SetWindowTheme(b, L"", L"");
    subclass_with(b, button_class_proc, hover_button_proc);
    return b;
}

HWND make_edit(HWND parent, int id, DWORD extra, int x, int y, int w, int h) {
    bool multi = extra & ES_MULTILINE;
    bool password = extra & ES_PASSWORD;
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | extra;
    // `multi` still holds what the caller asked for, so an edit made multi-line here goes on to
    // get the single-line procedure. Password edits are left out because ES_PASSWORD needs a true
    // single-line edit.
    if (!multi && !password) style |= ES_MULTILINE;
    HWND e = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", style, x, y, w, h, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (!e) return nullptr;
    SetWindowTheme(e, L"", L"");
    if (multi)
        subclass_with(e, multi_edit_class_proc, no_tab_edit_proc);
    else if (!password)
        subclass_with(e, single_edit_class_proc, single_line_edit_proc);
    return e;
}

void subclass_no_tab(HWND edit) {
    if (edit) subclass_with(edit, multi_edit_class_proc, no_tab_edit_proc);
}

LRESULT CALLBACK hand_cursor_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR) {
    if (msg == WM_SETCURSOR) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
    }
    // A comctl32 subclass must be taken off before its window is gone; WM_NCDESTROY is the last
    // chance.
    if (msg == WM_NCDESTROY) RemoveWindowSubclass(w, hand_cursor_proc, id);
    return DefSubclassProc(w, msg, wp, lp);
}

void subclass_hand_cursor(HWND control) {
    if (control) SetWindowSubclass(control, hand_cursor_proc, 1, 0);
}

std::string dialog_text(HWND window, int id) {
    HWND c = GetDlgItem(window, id);
    if (!c) return {};
    int n = GetWindowTextLengthW(c);
    if (n <= 0) return {};
    // One extra place for the terminating zero. The reported length may be larger than the real
    // text, so the string is cut to the count actually copied.
    std::wstring w(n + 1, L'\0');
    int got = GetWindowTextW(c, w.data(), n + 1);
    w.resize(got > 0 ? got : 0);
    return to_utf8(w);
}

void set_dialog_text(HWND window, int id, const std::string& text) {
    SetWindowTextW(GetDlgItem(window, id), from_utf8(text).c_str());
}
