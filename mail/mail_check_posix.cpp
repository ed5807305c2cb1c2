// The native build has no windows to post to: the thread frees the record itself.
#include "mail/mail_check.h"

bool post_mail_check_result(void*, std::unique_ptr<MailCheckResult>) { return false; }
