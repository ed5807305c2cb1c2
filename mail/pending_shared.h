// The connection-settings snapshot, the Gmail token record, the login options and the address
// helpers now come from the IMAP session code; this header only forwards to it.
#pragma once

#include "mail/imap_session.h"
#include "mail/mail_settings.h"
