/*
 * Lays out the search window and starts a search from what it holds. open_search_window builds the
 * controls once, right after the window is created; pressing Search makes read_form copy them into
 * a SearchForm, which search_criteria_from turns into the criteria for start_search. Lists are
 * passed on as bare positions, so the order of their entries here must match the tables and ranges
 * in that conversion.
 */
#include "dialogs/search_window_win.h"

#include "core/text_helpers.h"
#include "dialogs/popup_kit_win.h"
#include "dialogs/search_form.h"
#include "ui/controls_win.h"
#include "ui/search_start_win.h"
#include "ui/theme_win.h"
#include "ui/window_geometry.h"

#include <commctrl.h>

namespace {

// The first five must stay consecutive and in the order of the labels, because build_controls
// numbers the edits as kFromEdit + row.
enum : int {
    kFromEdit = 2401,
    kToEdit = 2402,
    kSubjectEdit = 2403,
    kWordsEdit = 2404,
    kWithoutEdit = 2405,
    kSizeRelation = 2406,
    kSizeText = 2407,
    kSizeUnit = 2408,
    kWithin = 2409,
    kDatePicker = 2410,
    kFolderList = 2411,
    kAttachmentBox = 2412,
    kNoChatsBox = 2413,
    kSearchButton = 2414,
    kCloseButton = 2415,
};

HWND make_child(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int id, int x, int y, int w, int h) {
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, dpi_scale(x), dpi_scale(y),
                           dpi_scale(w), dpi_scale(h), parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleW(nullptr), nullptr);
}

// A drop-down list with its entries, the first selected; `dropped` is its height when open.
void make_list(HWND parent, int id, int x, int y, int w, int dropped, std::initializer_list<const wchar_t*> items) {
    // For a combo box the height covers the opened list, not just the closed field.
    HWND list = make_child(parent, WC_COMBOBOXW, L"", CBS_DROPDOWNLIST | WS_VSCROLL, id, x, y, w, dropped);
    for (const wchar_t* item : items) SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    // Selecting the first entry gives each list a defined default, such as "All Mail" or "Any
    // time".
    SendMessageW(list, CB_SETCURSEL, 0, 0);
    subclass_hand_cursor(list);
}

void build_controls(HWND w) {
    const wchar_t* labels[] = {L"From", L"To", L"Subject", L"Has the words", L"Doesn't have", L"Size", L"Date within",
                               L"Search"};
    // Rows are 34 units apart from 56 down: the sixth label, "Size", stands at 56 + 34 * 5 = 226,
    // level with size_y.
    for (int row = 0; row < 8; ++row)
        make_label(w, labels[row], dpi_scale(18), dpi_scale(56 + 34 * row), dpi_scale(140), 0, 0);
    for (int row = 0; row < 5; ++row)
        make_edit(w, kFromEdit + row, 0, dpi_scale(158), dpi_scale(56 + 34 * row), dpi_scale(340), dpi_scale(24));
    const int size_y = 56 + 34 * 5, date_y = size_y + 34, folder_y = date_y + 34;
    make_list(w, kSizeRelation, 158, size_y, 150, 180, {L"greater than", L"less than"});
    // ES_NUMBER stops other characters from being typed, but pasted text can still hold them;
    // search_size_number deals with those.
    make_edit(w, kSizeText, ES_NUMBER, dpi_scale(316), dpi_scale(size_y), dpi_scale(70), dpi_scale(24));
    make_list(w, kSizeUnit, 394, size_y, 100, 160, {L"MB", L"KB", L"Bytes"});
    // Nine entries, one for each element of days_back in search_criteria_from; adding or moving
    // one means changing both.
    make_list(w, kWithin, 158, date_y, 150, 220,
              {L"Any time", L"1 day", L"3 days", L"1 week", L"2 weeks", L"1 month", L"2 months", L"6 months", L"1 year"});
    // Created without DTS_SHOWNONE, so the picker always holds a date. It takes effect only when
    // "Date within" is something other than "Any time".
    subclass_hand_cursor(make_child(w, DATETIMEPICK_CLASSW, L"", 0, kDatePicker, 316, date_y, 170, 24));
    make_list(w, kFolderList, 158, folder_y, 220, 200,
              {L"All Mail", L"Inbox", L"Sent", L"Drafts", L"Spam", L"Trash", L"Unread"});
    const int box_y = folder_y + 40;
    subclass_hand_cursor(make_child(w, L"BUTTON", L"Has attachment", BS_AUTOCHECKBOX, kAttachmentBox, 158, box_y, 220, 24));
    subclass_hand_cursor(
        make_child(w, L"BUTTON", L"Don't include chats", BS_AUTOCHECKBOX, kNoChatsBox, 158, box_y + 30, 240, 24));
    make_button(w, kSearchButton, L"Search", dpi_scale(158), dpi_scale(box_y + 70), dpi_scale(120), dpi_scale(32));
    make_button(w, kCloseButton, L"Close", dpi_scale(290), dpi_scale(box_y + 70), dpi_scale(120), dpi_scale(32));
}

// CB_GETCURSEL returns -1 when nothing is selected, the same value SearchForm uses for none.
int selection(HWND w, int id) { return static_cast<int>(SendDlgItemMessageW(w, id, CB_GETCURSEL, 0, 0)); }
bool ticked(HWND w, int id) { return IsDlgButtonChecked(w, id) == BST_CHECKED; }

SearchForm read_form(HWND w) {
    SearchForm f;
    f.from = dialog_text(w, kFromEdit);
    f.to = dialog_text(w, kToEdit);
    f.subject = dialog_text(w, kSubjectEdit);
    f.words = dialog_text(w, kWordsEdit);
    f.without = dialog_text(w, kWithoutEdit);
    f.size_relation = selection(w, kSizeRelation);
    f.size_text = dialog_text(w, kSizeText);
    f.size_unit = selection(w, kSizeUnit);
    f.within = selection(w, kWithin);
    // Zeroed first; the fields are copied only when the picker reports a valid date, otherwise the
    // form keeps date_valid false.
    SYSTEMTIME date{};
    if (SendDlgItemMessageW(w, kDatePicker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&date)) == GDT_VALID) {
        f.date_valid = true;
        f.year = date.wYear, f.month = date.wMonth, f.day = date.wDay;
    }
    f.folder = selection(w, kFolderList);
    f.attachment = ticked(w, kAttachmentBox);
    f.no_chats = ticked(w, kNoChatsBox);
    return f;
}

}  // namespace

LRESULT CALLBACK search_wnd_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    // The shared popup handling sees each message first; when it takes one, its result is returned
    // and nothing below runs.
    if (popup_conventions(w, msg, wp, lp, &search_window, 0, &result)) return result;
    if (msg == WM_COMMAND) {
        // The form is read afresh at each press, and the window isn't closed here, so the fields
        // can be changed and searched again.
        if (LOWORD(wp) == kSearchButton) start_search(search_criteria_from(read_form(w)));
        else if (LOWORD(wp) == kCloseButton) DestroyWindow(w);
        // Notifications from the edits and lists arrive here too and are dropped.
        return 0;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

void open_search_window(HWND owner) {
    bool created = false;
    HWND w = open_popup(&search_window, L"PennartFind", search_wnd_proc, L"Search email", owner, &created);
    // When the window was already open its controls exist, and building them again would put a
    // second set on top with the same ids.
    if (!w || !created) return;
    build_controls(w);
    // Shown only after the controls are in place. The buttons end at 334 + 70 + 32 = 436 units,
    // which the height of 452 leaves room for.
    show_popup(w, dpi_scale(530), dpi_scale(452));
}
