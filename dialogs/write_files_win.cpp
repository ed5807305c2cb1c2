// The file list of the write window on Windows: file facts through the wide calls, the shell's
// file-open dialog, the chip strip and taking a file off (also from behind the "+N" chip).
#include "dialogs/write_window_win.h"

#include "core/text_helpers.h"
#include "dialogs/dialog_paint_win.h"
#include "ui/controls_win.h"
#include "ui/status_line_win.h"
#include "ui/theme_win.h"
#include "ui/window_geometry.h"
#include "ui/write_window_ids.h"
#include "view/attachment_rules.h"

#include <shobjidl.h>

namespace {

// One call gives both the attributes and the size. A failure gives nullopt, which
// add_write_file_checked turns into its refusal for an unreadable file.
std::optional<FileFacts> read_facts(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(from_utf8(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    FileFacts f;
    f.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // With high 1 and low 0 the size is 4,294,967,296.
    f.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return f;
}

int text_width(HDC dc, const std::string& text) {
    std::wstring wide = from_utf8(text);
    SIZE sz{0, 0};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &sz);
    return sz.cx;
}

// Measures with the font selected in dc, so the caller must select the drawing font first, or the
// boxes would not match the text. Widths follow the order of write_files, which ties box i to file
// i.
ChipLayout measure_chips(HDC dc, const RECT& strip) {
    std::vector<int> widths;
    for (const struct WriteFile& f : write_files) widths.push_back(text_width(dc, file_chip_label(f)));
    return layout_file_chips(widths, strip.right - strip.left, strip.bottom - strip.top,
                             [dc](size_t n) { return text_width(dc, more_chip_label(n)); }, dpi_scale);
}

void draw_chip(HDC dc, const ChipBox& box, const RECT& strip, const std::string& label) {
    RECT r{strip.left + box.left, strip.top + box.top, strip.left + box.right, strip.top + box.bottom};
    HPEN pen = CreatePen(PS_SOLID, 1, palette(7));
    // The hollow brush keeps RoundRect from filling over the background painted earlier. The old
    // pen goes back before DeleteObject, because a pen must not be deleted while it is selected.
    HGDIOBJ old_pen = SelectObject(dc, pen), old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    RoundRect(dc, r.left, r.top, r.right, r.bottom, dpi_scale(8), dpi_scale(8));
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(pen);
    std::wstring text = from_utf8(label);
    // DT_NOPREFIX keeps an ampersand in a file name as a plain character, and DT_END_ELLIPSIS
    // shortens a label too long for the capped chip width.
    DrawTextW(dc, text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
}

// The left and top edges belong to the chip, the right and bottom edges do not.
bool holds(const ChipBox& b, POINT p) { return p.x >= b.left && p.x < b.right && p.y >= b.top && p.y < b.bottom; }

void take_off(HWND w, size_t index) {
    // The index comes from the last painted layout or from a menu, so it is checked against the
    // list as it is now.
    if (index >= write_files.size()) return;
    write_files.erase(write_files.begin() + static_cast<std::ptrdiff_t>(index));
    InvalidateRect(GetDlgItem(w, write_id::file_strip), nullptr, FALSE);
    set_status("Taken off.");
}

}  // namespace

// An accepted file is in write_files at once, so files picked together count against one another
// in the duplicate, number and size checks.
bool add_write_file(const std::string& path, std::string& error) {
    return add_write_file_checked(write_files, path, read_facts,
                                  [](std::string_view name) { return is_dangerous_extension(std::string(name)); },
                                  error);
}

void pick_files(HWND w) {
    IFileOpenDialog* dialog = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)))) {
        set_status("The file list could not open.");
        return;
    }
    FILEOPENDIALOGOPTIONS options = 0;
    // The dialog's default options are read first, so the new flags are added to them instead of
    // replacing them.
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_ALLOWMULTISELECT | FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST | FOS_FORCEFILESYSTEM);
    dialog->SetTitle(L"Attach a file");
    // Cancelling also comes back as a failure, so this path leaves without a status message.
    if (FAILED(dialog->Show(w))) {
        dialog->Release();
        return;
    }
    IShellItemArray* items = nullptr;
    if (FAILED(dialog->GetResults(&items)) || !items) {
        dialog->Release();
        set_status("The file list could not open.");
        return;
    }
    DWORD count = 0;
    items->GetCount(&count);
    int added = 0;
    std::string first_error;
    for (DWORD i = 0; i < count; ++i) {
        IShellItem* item = nullptr;
        if (FAILED(items->GetItemAt(i, &item)) || !item) continue;
        PWSTR path = nullptr;
        if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path) {
            std::string error;
            // A refused file does not stop the others, and the first refusal is kept for the
            // status line. With three picks and the second already listed, two are added and the
            // status tells of the duplicate.
            if (add_write_file(to_utf8(path), error)) ++added;
            else if (first_error.empty()) first_error = error;
            // GetDisplayName allocates the string, and the caller has to free it.
            CoTaskMemFree(path);
        }
        item->Release();
    }
    items->Release();
    dialog->Release();
    InvalidateRect(GetDlgItem(w, write_id::file_strip), nullptr, FALSE);
    if (!first_error.empty()) set_status(first_error);
    else if (added > 0) set_status("Added. Click a file to take it off.");
}

void paint_file_strip(const DRAWITEMSTRUCT* di) {
    HDC dc = di->hDC;
    paint_body_behind(di->hwndItem, dc, &di->rcItem);
    HGDIOBJ old = SelectObject(dc, ui_font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, palette(5));
    const RECT& r = di->rcItem;
    // Kept after painting because remove_clicked_file tests the pointer against these boxes. The
    // font is already selected at this point, as measure_chips needs.
    file_chip_rects = measure_chips(dc, r);
    for (size_t i = 0; i < write_files.size(); ++i)
        if (!file_chip_rects.files[i].empty()) draw_chip(dc, file_chip_rects.files[i], r, file_chip_label(write_files[i]));
    if (!file_chip_rects.more.empty())
        draw_chip(dc, file_chip_rects.more, r, more_chip_label(file_chip_rects.hidden.size()));
    SelectObject(dc, old);
}

// Uses the pointer's current position and the boxes stored by the last paint. Chips of single
// files are tried first, then the "+N" chip.
void remove_clicked_file(HWND w) {
    HWND strip = GetDlgItem(w, write_id::file_strip);
    RECT sr;
    POINT p;
    if (!strip || !GetWindowRect(strip, &sr) || !GetCursorPos(&p)) return;
    POINT rel{p.x - sr.left, p.y - sr.top};
    for (size_t i = 0; i < file_chip_rects.files.size() && i < write_files.size(); ++i)
        if (!file_chip_rects.files[i].empty() && holds(file_chip_rects.files[i], rel)) return take_off(w, i);
    if (file_chip_rects.more.empty() || !holds(file_chip_rects.more, rel)) return;
    // The "+N" chip lists the files it holds; picking one takes it off.
    HMENU menu = CreatePopupMenu();
    for (size_t k = 0; k < file_chip_rects.hidden.size(); ++k) {
        size_t index = file_chip_rects.hidden[k];
        if (index >= write_files.size()) continue;
        std::wstring label = L"Take off " + from_utf8(file_chip_label(write_files[index]));
        // Ids are index + 1 because TrackPopupMenu returns 0 when nothing is picked: the file at
        // index 0 gets id 1, and take_off receives chosen - 1.
        AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(index + 1), label.c_str());
    }
    UINT chosen = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_TOPALIGN, p.x, p.y, 0, w, nullptr));
    DestroyMenu(menu);
    if (chosen > 0) take_off(w, chosen - 1);
}
