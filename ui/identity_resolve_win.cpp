// The search for the house paymail of the identity the strip shows, on a worker of its own, and the
// main window's taking of its answer.
#include "ui/identity_strip_win.h"

#include "core/app_state.h"
#include "core/detached_thread.h"
#include "core/post_owned_win.h"
#include "core/service_settings.h"
#include "core/text_helpers.h"
#include "paymail/avatar_fetch.h"
#include "paymail/house_handle.h"
#include "paymail/identity_helpers.h"
#include "ui/main_window_parts_win.h"
#include "ui/main_window_win.h"
#include "ui/theme_win.h"
#include "view/letter_view.h"
#include "wallet/session_ops.h"


namespace {

void house_handle_thread(std::string paymail) {
    post_owned(main_window, kHousePaymailMessage,
               PaymailReplyPtr(new PaymailReply{paymail, house_handle_for_paymail(lower_copy(paymail))}, free_avatar_result));
}

}  // namespace

void start_identity_resolve(const std::string& paymail) {
    identity_handle.clear();
    identity_paymail.clear();
    size_t at = paymail.rfind('@');
    if (paymail.empty() || at == std::string::npos || at + 1 == paymail.size()) return;
    if (lower_copy(paymail.substr(at + 1)) == house_host) return;
    const std::string mapped = paymail_for_address(paymail);
    if (!mapped.empty()) {
        identity_handle = mapped;
        identity_paymail = paymail;
        return;
    }
    // without a worker the strip shows the paymail without its handle; nothing leaves the window procedure
    start_detached_thread(house_handle_thread, paymail);
}

void on_house_paymail_result(LPARAM lp) {
    auto* payload = reinterpret_cast<PaymailReply*>(lp);
    if (!payload) return;
    if (tw_vorn_is_ready()) {
        const std::string current = pay_as.empty() ? tw_vorn_house_paymail() : pay_as;
        if (equals_nocase(payload->paymail, current)) {
            identity_handle = payload->value;
            identity_paymail = current;
            if (skrit_mode && main_window && GetDlgItem(main_window, kLetterListId)) {
                rebuild_letter_list();
                show_letter();
            }
        }
    }
    free_avatar_result(payload);
}
