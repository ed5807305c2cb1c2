/*
 * Connects the letter view to the main window by filling view_hooks with small functions, and
 * brings results of the view's background work back into the letter lists. The hooks capture
 * nothing and read the shared variables when called, so they follow the current box, selection and
 * window. A worker started through start_worker can hand its record to `post`, and the
 * on_..._message functions apply such records to the lists.
 */
#include "ui/letter_view_hooks_win.h"

#include "core/app_state.h"
#include "core/state_writer.h"
#include "core/text_helpers.h"
#include "ui/layout_needs_win.h"
#include "ui/letter_views.h"
#include "ui/main_layout_win.h"
#include "ui/main_window_win.h"
#include "ui/picture_permissions.h"
#include "ui/status_line_win.h"
#include "ui/theme_win.h"
#include "ui/view_state.h"
#include "view/attachment_strip.h"
#include "view/letter_view_win.h"
#include "view/remote_content.h"
#include "view/view_settings.h"
#include "wallet/session_ops.h"

#include <shellapi.h>

#include <algorithm>
#include <thread>

namespace {

void show_child(HWND c, bool shown) {
    if (!c) return;
    // Reads the child's own style bit; IsWindowVisible would also say no when just the parent is
    // hidden. ShowWindow is called on a real change only, and SW_SHOWNA shows the child without
    // activating it.
    const bool now = (GetWindowLongPtrW(c, GWL_STYLE) & WS_VISIBLE) != 0;
    if (now != shown) ShowWindow(c, shown ? SW_SHOWNA : SW_HIDE);
}

}  // namespace

void install_letter_view_hooks(HWND main) {
    set_view_windows(main, view_host_window);
    LetterViewHooks& h = view_hooks;
    h.window_exists = [] { return main_window != nullptr; };
    // The pointer leads into the current view's vector, so it holds only until that view is built
    // again.
    h.selected_letter = []() -> Letter* {
        const int index = selected_letter_index();  // drafts included: a draft is shown too
        return index < 0 ? nullptr : &current_view_letters()[static_cast<size_t>(index)];
    };
    h.selected_index = [] { return selected_letter_index(); };
    h.box = [] { return current_box; };
    h.in_size_move = [] { return in_size_move; };
    h.action_strip_empty = [] { return IsRectEmpty(&action_strip_rect) != FALSE; };
    h.layout = [] { layout_main_window(main_window); };
    h.update_action_bar = [] { update_action_bar(); };
    h.show_panels = [](bool host, bool text) {
        show_child(view_host_window, host);
        show_child(main_window ? GetDlgItem(main_window, kTextViewId) : nullptr, text);
    };
    h.set_text_box = [](const std::string& text) {
        if (HWND edit = main_window ? GetDlgItem(main_window, kTextViewId) : nullptr)
            SetWindowTextW(edit, from_utf8(text).c_str());
    };
    h.redraw_list = [] {
        if (main_window) InvalidateRect(GetDlgItem(main_window, kLetterListId), nullptr, FALSE);
    };
    h.redraw_view_rect = [] {
        if (main_window) InvalidateRect(main_window, &view_rect, FALSE);
    };
    h.set_status = [](const std::string& text) { set_status(text); };
    h.sync_letter_flags = [](const Letter& l) { sync_letter_flags(l); };
    h.save_state = [] { save_state(); };
    h.wallet_ready = [] { return tw_vorn_is_ready(); };
    // False means that no message carries the record, so it still belongs to the caller.
    h.post = [](unsigned message, void* record) {
        return main_window && PostMessageW(main_window, message, 0, reinterpret_cast<LPARAM>(record)) != 0;
    };
    // std::thread throws when no thread can be started, which becomes false here. A detached
    // thread is never joined, so `body` must own or outlive everything it uses.
    h.start_worker = [](std::function<void()> body) {
        try {
            std::thread(std::move(body)).detach();
            return true;
        } catch (...) {
            return false;
        }
    };
    h.redraw_attachment_strip = [] {
        if (main_window && !IsRectEmpty(&attachment_strip_rect)) InvalidateRect(main_window, &attachment_strip_rect, FALSE);
    };
    h.open_saved_file = [](const std::string& path) { return open_saved_attachment(path); };
    h.open_in_shell = [](const std::wstring& address) {
        ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    };
}

// The result is offered to the stored lists and to sent_view and filed_view as well, because those
// two hold copies that would otherwise stay without the body until rebuilt.
void on_body_fetch_message(LPARAM record) {
    apply_body_fetch_result(reinterpret_cast<BodyFetchResult*>(record),
                            {&live_letters, &parked_letters, &sent_letters, &sent_view, &filed_view});
}

void on_show_pictures_message() {
    // Null for a draft or an empty selection. In those cases, and for a held letter, no permission
    // is stored, but the page is still written again.
    const Letter* l = selected_view_letter();
    if (l && !l->held) allow_pictures_for(pictures_allowed, letter_key(*l));
    view_state_run.last_page.clear();  // written again with its pictures
    show_letter();
}

// Looks through skrit_letters, where the body and attachment list results take sent_letters.
void on_payment_check_message(LPARAM record) {
    apply_payment_check_result(reinterpret_cast<PaymentCheckResult*>(record),
                               {&live_letters, &parked_letters, &skrit_letters, &sent_view, &filed_view});
}

void on_attachment_list_message(LPARAM record) {
    apply_attachment_list_result(reinterpret_cast<AttachmentListResult*>(record),
                                 {&live_letters, &parked_letters, &sent_letters, &sent_view, &filed_view});
}

// Needs no letter lists, unlike the other results: the record is all that is passed on.
void on_attachment_open_message(LPARAM record) {
    apply_attachment_open_result(reinterpret_cast<AttachmentOpenResult*>(record));
}
