// The mail check's hand-over to the main window.
#include "mail/mail_check.h"

#include "core/post_owned_win.h"

bool post_mail_check_result(void* window, std::unique_ptr<MailCheckResult> record) {
    return post_owned(static_cast<HWND>(window), kMailCheckMessage, std::move(record));
}
