// The mail check's hand-over to the main window.
#include "mail/mail_check.h"

#include <windows.h>

bool post_mail_check_result(void* window, MailCheckResult* record) {
    return PostMessageW(static_cast<HWND>(window), kMailCheckMessage, 0, reinterpret_cast<LPARAM>(record)) != 0;
}
