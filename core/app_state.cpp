/*
 * Defines the globals that core/app_state.h declares, with the values they hold until a state file
 * is loaded. There is no logic here: settings, lists and the mutex form one pool that other code
 * shares under state_mutex. Each definition must match its extern declaration, so a new setting
 * needs a line in both files.
 */
#include "core/app_state.h"

std::recursive_mutex state_mutex;

// Namespace-scope constants have internal linkage unless declared extern first, so the header's
// declaration is what makes this text reachable from other files.
const char* const kDefaultReplyText = "This inbox asks for a payment before a new email is read.";

std::string imap_host;
std::string smtp_host;
// 993 and 465 are the standard ports for IMAP and SMTP over TLS from the first byte, so they
// belong with tls = true below.
int32_t imap_port = 993;
int32_t smtp_port = 465;
bool tls = true;
std::string user;
std::string pass;
std::string client_id;
std::string client_secret;
std::string refresh;
bool use_gmail = false;
int64_t token_expiry = 0;
std::string access_token;
uint64_t seen_uid = 0;
uint64_t wall_uid = 0;
bool wall_set = false;

int64_t min_sats = 0;
bool auto_reply = false;
bool mail_wall = false;
bool skrit_wall = false;
std::string reply = kDefaultReplyText;
uint32_t next_invoice = 1;
bool toll_primed = false;
bool skrit_toll_primed = false;
std::string pay_as;
bool pay_picked = false;

int32_t pull = 0;
int32_t sort = 0;
int32_t page_n = 100;
int32_t theme = 0;
bool fund_bsv = false;
int32_t list_w = 0;
int32_t win_x = 0, win_y = 0, win_w = 0, win_h = 0;
bool win_max = false;
bool win_saved = false;
int32_t pick_w = 0, pick_h = 0;
int32_t write_w = 0, write_h = 0;
bool skrit_mode = false;
std::string background;
bool background_fit = false;
float background_x = 0, background_y = 0;
bool shelves_open = true;
int32_t shelf_seq = 0;
// Not 0, since 0 is a valid index into accounts.
int32_t active_account = -1;

std::vector<Letter> live_letters;
std::vector<Letter> parked_letters;
std::vector<Letter> sent_letters;
std::vector<Letter> skrit_letters;
std::vector<Account> accounts;
std::vector<Contact> contacts;
std::vector<Draft> drafts;
std::vector<Shelf> shelves;
std::vector<CalendarNote> calendar_notes;
std::vector<SenderRule> sender_rules;
std::vector<ReplyLogEntry> reply_log;
std::vector<ServerMove> server_move_queue;
std::vector<UnsentPayment> unsent_payments;
std::vector<GoneCredit> gone_credits;
std::vector<std::string> sent;
std::vector<std::string> toll_seen;
std::vector<std::string> skrit_toll_seen;
std::vector<std::string> skrit_skip;
std::vector<std::string> skrit_hide;
std::vector<std::string> purged_list;
std::vector<std::string> allow_list;
std::map<std::string, uint64_t> folder_validity;

const wchar_t* const identity_labels[3] = {L"Email:", L"Paymail:", L"Quillet spend address"};
std::wstring identity_rows[3];
const char* const kPaymailFallbackFolder = "userinfo";
