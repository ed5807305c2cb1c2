// The connection settings every mail worker copies for its run, the Gmail sign-in record, and the
// small address and header-value helpers that mail, toll, paymail and dialog code share.
// The address helpers are pure and run on any thread; make_mail_settings reads the settings
// globals and its caller must hold state_mutex.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the mail side's connections (IMAP, SMTP, Google sign-in, web fetches) call themselves.
inline constexpr char kMailUserAgent[] = "Pennart/0.003";

// A by-value snapshot of the active account's connection settings, owned by one worker.
struct MailSettings {
    std::string imap_host;
    int32_t imap_port = 993;
    std::string smtp_host;
    int32_t smtp_port = 465;
    bool tls = true;
    std::string user;          // the mailbox user, an e-mail address
    std::string pass;          // the mailbox password
    std::string access_token;  // Google OAuth access token; empty unless the account uses Gmail

    // Every copy (each worker's job holds one) wipes its password and token when it goes.
    ~MailSettings();
};

// Gmail sign-in state handed to the token refresh; expires_at in seconds since 1970.
struct OAuthToken {
    std::string user;
    std::string access_token;
    std::string refresh_token;
    int64_t expires_at = 0;
};

// Snapshot of the active account's settings globals. A port of 0 or below becomes 993 / 465; the
// access token is copied only when use_gmail is on. Caller holds state_mutex.
MailSettings make_mail_settings();

// Stores a refreshed Gmail sign-in into the account it was made for, the one whose user is
// `token.user` (compared lower-cased): the globals when that is the mailbox they hold now (access
// token, refresh token, expiry), else that account's record (refresh token and expiry; a record
// keeps no access token). Nothing when no account has that user, so a token never lands in an
// account that the user switched to meanwhile. Takes state_mutex.
void store_gmail_token(const OAuthToken& token);

// The UIDVALIDITY stored for `folder` ("INBOX" when empty) of the active account, 0 when none: the
// number to hand to a folder operation on a letter listed from it. Caller holds state_mutex.
uint64_t stored_folder_validity(const std::string& folder);

// Stores the UIDVALIDITY a listing of `folder` saw (0, not reported, stores nothing). True when
// another number was stored before: the folder's stored UIDs then name other letters and the caller
// lists it afresh. Caller holds state_mutex.
bool record_folder_validity(const std::string& folder, uint64_t validity);

// The address inside "<...>" when the first '<' comes before the first '>', else the whole value;
// ASCII letters lower-cased, nothing trimmed.
std::string bare_address(const std::string& value);

// bare_address, trimmed (trailing blanks, tabs, CR, LF; leading blanks, tabs); when a space remains,
// the first space-separated piece holding '@', or the whole trimmed text when none does.
std::string normalize_address(const std::string& value);

// True when normalize_address(value) is not empty and equals one entry of `list` (lower-case).
bool address_in_list(const std::string& value, const std::vector<std::string>& list);

// Control bytes (below 32) and DEL become spaces, then outer spaces go, so a value written into an
// outgoing header can never start a header line of its own.
std::string flatten_header_value(const std::string& text);

// "localhost" (any case), an IPv4 address 127.x.y.z, or "::1" / "[::1]".
bool is_loopback_host(const std::string& host);

// A password or token may be sent over these settings: TLS is on, or every host that is named is
// this computer's own (a login in the clear never leaves the machine).
bool login_may_travel(const MailSettings& settings);
// The sentence shown instead of sending a login in the clear.
inline constexpr char kLoginNeedsTls[] = "Tick TLS: without it a password is sent only to this computer's own servers.";
