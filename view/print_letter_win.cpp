/*
 * Takes the selected letter through the system print dialog and on to one of two printers. The
 * checks and a copy of the letter are made under the state lock, which is released before the
 * dialog opens. When a print view exists, the dialog's choices go into a PrintJob and the work
 * continues in that view's callbacks; otherwise the letter's text is wrapped, placed and drawn
 * straight onto the dialog's device context, which print_letter deletes afterwards.
 */
#include "view/print_letter_win.h"

#include "core/app_state.h"
#include "core/text_helpers.h"
#include "view/letter_view.h"
#include "view/letter_view_win.h"
#include "view/print_job.h"
#include "view/print_page.h"
#include "view/print_text.h"
#include "view/view_settings.h"

#include <commdlg.h>

#include <mutex>

namespace {

void status(const std::string& text) {
    if (view_hooks.set_status) view_hooks.set_status(text);
}

struct PrinterFont {
    HFONT font = nullptr;
    explicit PrinterFont(int height) {
        font = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Segoe UI");
    }
    ~PrinterFont() {
        if (font) DeleteObject(font);
    }
};

// Runs after each StartPage, so that a page does not depend on the drawing state the one before it
// left.
void prepare_page(HDC dc, HFONT font) {
    SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(20, 20, 20));
}

}  // namespace

bool print_text_gdi(HDC dc, const std::wstring& text) {
    const int page_w = GetDeviceCaps(dc, HORZRES), page_h = GetDeviceCaps(dc, VERTRES);
    const int dpi_x = GetDeviceCaps(dc, LOGPIXELSX), dpi_y = GetDeviceCaps(dc, LOGPIXELSY);
    DOCINFOW doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = L"Quillet Mail";
    // The size is tested first, so that a page too small never opens a document that would need
    // ending.
    if (page_w < 100 || page_h < 100 || StartDocW(dc, &doc) <= 0) {
        status("The printer did not start.");
        return false;
    }
    const int side = dpi_x > 0 ? dpi_x / 2 : 48;
    const int top = dpi_y > 0 ? dpi_y / 2 : 48;
    // A negative height asks for the size of the characters without the cell's internal leading:
    // at 600 dpi, 11 points give -92.
    PrinterFont font(dpi_y > 0 ? -MulDiv(11, dpi_y, 72) : -16);
    HGDIOBJ old_font = SelectObject(dc, font.font);
    StartPage(dc);
    prepare_page(dc, font.font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    const int line_h = tm.tmHeight + tm.tmExternalLeading + (dpi_y > 0 ? dpi_y / 72 : 1);
    const int usable = page_w - 2 * side;

    // Measured on the printer's own context with the font already selected; measuring before that
    // would use another font's widths.
    const std::vector<std::wstring> lines = wrap_print_lines(text, usable, [dc](std::wstring_view run) {
        SIZE size{};
        GetTextExtentPoint32W(dc, run.data(), static_cast<int>(run.size()), &size);
        return static_cast<int>(size.cx);
    });
    const std::vector<PlacedLine> placed = place_print_lines(lines.size(), top, page_h - top, line_h);
    int page = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        while (placed[i].page > page) {
            EndPage(dc);
            StartPage(dc);
            prepare_page(dc, font.font);
            ++page;
        }
        if (!lines[i].empty()) TextOutW(dc, side, placed[i].y, lines[i].c_str(), static_cast<int>(lines[i].size()));
    }
    EndPage(dc);
    EndDoc(dc);
    // The font must leave the context before `font` is destroyed at the return, as a GDI object is
    // not to be deleted while selected.
    SelectObject(dc, old_font);
    return true;
}

void print_letter() {
    HWND main = view_main_window();
    if (!main) return;
    std::string page;
    bool allow_remote = false;
    Letter letter;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        const Letter* selected = view_hooks.selected_letter ? view_hooks.selected_letter() : nullptr;
        const std::string refusal = print_refusal(selected, pictures_allowed, page, allow_remote);
        if (!refusal.empty()) {
            status(refusal);
            return;
        }
        letter = *selected;  // the dialog is modal: the lists may change meanwhile
    }
    const bool with_view = print_view != nullptr;
    PRINTDLGW pd{};
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = main;
    // Only the text printer draws on a device context itself, so only then is one asked for.
    pd.Flags = PD_USEDEVMODECOPIESANDCOLLATE | PD_NOPAGENUMS | PD_NOSELECTION | (with_view ? 0 : PD_RETURNDC);
    if (!PrintDlgW(&pd)) {
        if (CommDlgExtendedError() != 0) status("The print window did not open.");
        return;  // a cancel says nothing
    }
    PrintJob job;
    job.html = from_utf8(page);
    job.allow_remote = allow_remote;
    if (pd.hDevNames) {
        if (auto* names = static_cast<DEVNAMES*>(GlobalLock(pd.hDevNames))) {
            // The offset counts characters from the start of the block, hence the cast before the
            // addition; the name is copied before the block is unlocked.
            job.printer = reinterpret_cast<const wchar_t*>(names) + names->wDeviceOffset;
            GlobalUnlock(pd.hDevNames);
        }
        GlobalFree(pd.hDevNames);
    }
    if (pd.hDevMode) {
        if (auto* mode = static_cast<DEVMODEW*>(GlobalLock(pd.hDevMode))) {
            // dmFields tells which members hold a value; without the flag, or with zero copies,
            // the job keeps its single copy.
            if ((mode->dmFields & DM_COPIES) && mode->dmCopies > 0) job.copies = mode->dmCopies;
            job.landscape = (mode->dmFields & DM_ORIENTATION) && mode->dmOrientation == DMORIENT_LANDSCAPE;
            GlobalUnlock(pd.hDevMode);
        }
        GlobalFree(pd.hDevMode);
    }
    if (with_view) {
        if (pd.hDC) DeleteDC(pd.hDC);
        start_print_job(std::move(job));
        return;
    }
    if (!pd.hDC) {
        status("The printer did not start.");
        return;
    }
    if (print_text_gdi(pd.hDC, from_utf8(html_to_text(printable_body(letter))))) status("Sent to the printer.");
    DeleteDC(pd.hDC);
}
