// One IMAP connection of one operation: libcurl connects, negotiates TLS and signs in on a
// connect-only handle; the program then writes its own tagged commands (pn1, pn2, ...) with
// curl_easy_send and reads the replies with curl_easy_recv. Every function returns an error
// sentence, empty on success. A session belongs to the one worker thread that opened it; no lock is
// taken here. libcurl must be initialised globally before any session opens.
#pragma once

#include "mail/mail_settings.h"

#include <curl/curl.h>

#include <cstdint>
#include <string>
#include <vector>

// How the last command of a session ended. Callers decide on this, never on the sentence; the
// sentences stay what the user reads.
enum class ImapOutcome {
    ok,               // tagged OK
    refused,          // tagged NO or BAD (or another status word): the server's own line
    bad_input,        // the command could not be sent as it stands; nothing went out
    timed_out,        // kMailboxTookTooLong
    closed,           // kMailboxClosed
    transport_error,  // libcurl's words for a send or receive error
    too_large,        // the reply outgrew imap_reply_cap
};

// True for the outcomes after which the connection cannot be trusted: the session is closed and
// every later command returns the same sentence at once.
bool imap_outcome_ends_session(ImapOutcome outcome);

struct ImapSession;

// Hands the connection's outcome of one operation to a caller that passed `out` (may be null):
// set to ok at once, and when the operation ends to the way its session ended (timed_out, closed,
// transport_error, too_large), so a worker tells a stalled or lost mailbox from a refusal without
// reading the sentence. Declared right after the operation's session.
class SessionOutcome {
public:
    SessionOutcome(const ImapSession& session, ImapOutcome* out);
    ~SessionOutcome();
    SessionOutcome(const SessionOutcome&) = delete;
    SessionOutcome& operator=(const SessionOutcome&) = delete;

private:
    const ImapSession& session_;
    ImapOutcome* out_;
};

struct ImapSession {
    CURL* handle = nullptr;   // null when closed or when opening failed
    int32_t tag_counter = 0;  // tagged commands sent so far
    std::string buffer;       // bytes received after the last tagged reply
    ImapOutcome last_outcome = ImapOutcome::ok;
    std::string failure;      // the sentence that ended the session; empty while it is usable

    ImapSession() = default;
    ImapSession(const ImapSession&) = delete;
    ImapSession& operator=(const ImapSession&) = delete;
    ~ImapSession();
};

// One command's stall limit (imap_stall_limit_ms, 40 s without a byte moving) and largest reply (imap_reply_cap,
// 64 MiB; a larger one is refused with the "could not be read" sentence) are in mail/mail_test_hooks.h.

inline const char* const kLettersUnreadable = "The mailbox answered, but the letters could not be read.";
inline const char* const kMailboxTookTooLong = "The mailbox took too long.";
inline const char* const kMailboxClosed = "The mailbox closed the connection.";
inline const char* const kCommandNotSendable = "That request could not be sent to the mailbox.";

// Connects and signs in ("imaps://" only for TLS on port 993; TLS on another port means STARTTLS
// required; TLS off means plain). On failure `session.handle` stays null.
std::string imap_open(const MailSettings& settings, ImapSession& session);

// Login and TLS options shared by IMAP and SMTP handles: password or XOAUTH2 bearer, TLS verified
// when `tls` is on, the test CA when one is set.
void apply_login_options(CURL* handle, const MailSettings& settings);

// Sends one tagged command and reads through its tagged line. `reply` gets everything from the
// start of the reply to the end of the tagged line whenever that line arrives (NO and BAD too).
// A "{n}" CR LF inside `command` is sent as a synchronising literal: the rest follows the
// server's "+" go-ahead. A CR, LF or NUL anywhere else, or a literal longer than what follows it,
// refuses the command with kCommandNotSendable before anything is sent. The result is empty when
// the status word after the tag is OK; otherwise the tagged line itself, cut to 180 bytes. A
// time-out, a closed connection, a transport error or an oversized reply closes the session
// (`session.failure` keeps the sentence, returned again by every later command); the outcome of
// each command is left in `session.last_outcome`.
std::string imap_command(ImapSession& session, const std::string& command, std::string& reply);

// The result sentence of a tagged line (starting with tag + " "): empty when its status word is
// OK, else the line cut to 180 bytes.
std::string tagged_line_result(const std::string& line, const std::string& tag);

// Finds the complete line that starts with tag + " " at a line start, stepping over literals by
// their announced length; `end` is the position after its LF. False when more bytes are needed.
bool find_tagged_reply(const std::string& buffer, const std::string& tag, size_t& end);

// The length of the literal announced at the end of the line [start, lf) ("{n}" or "{n+}", a CR
// before lf allowed); -1 when the line announces none, INT64_MAX for a length beyond reason.
int64_t literal_at_line_end(const std::string& buffer, size_t start, size_t lf);

// numbers[from, to) joined by "," as a sequence set of a command.
std::string imap_number_set(const std::vector<uint64_t>& numbers, size_t from, size_t to);

// Most numbers one SEARCH reply yields; past it the highest ones are kept.
constexpr size_t kMaxSearchHits = 1000000;

// Numbers of the untagged SEARCH reply, ascending, without duplicates and without 0; at most
// kMaxSearchHits (the highest).
std::vector<uint64_t> parse_search_reply(const std::string& reply);

// Cleans up the handle once and sets it to null.
void close_imap_session(ImapSession& session);

// A mailbox name as an IMAP string: quoted with '\' before '\' and '"'; a name holding a line break,
// a NUL or a byte at or above 0x80 goes as a literal, so no name can change the command sent.
std::string quote_mailbox(const std::string& name);

// Any text as an IMAP string, quoted or as a literal (the same rule as quote_mailbox).
std::string imap_string(const std::string& text);

std::string imap_inbox_url(const MailSettings& settings);

// One libcurl IMAP transfer on INBOX with `request` as the custom command (the account check).
// "" with the untagged replies in `reply`; a reply past imap_reply_cap ends it with
// kLettersUnreadable, a time-out with kMailboxTookTooLong; else the settings checks' sentences or
// libcurl's words.
std::string imap_request(const MailSettings& settings, const std::string& request, std::string& reply);

// The number in "[UIDVALIDITY n]" of a SELECT reply; 0 when there is none.
uint64_t uid_validity_of(const std::string& select_reply);

// SELECT of `folder` ("INBOX" when empty). When `expected_validity` is not 0 and the folder now
// reports another UIDVALIDITY, the stored UIDs name other letters: the operation is refused with
// kFolderRenumbered and the caller lists the folder again.
std::string select_folder(ImapSession& session, const std::string& folder, uint64_t expected_validity,
                          std::string& reply);
inline const char* const kFolderRenumbered =
    "The mailbox renumbered this folder, so nothing was changed. Check the mailbox again.";
