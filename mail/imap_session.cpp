/*
 * Runs tagged IMAP commands over a connection that libcurl opens and signs in, and holds the
 * parsers and formatters those commands need. A session is opened first; each command is then cut
 * at its literals, sent piece by piece, and its reply gathered until the tagged line arrives. The
 * session carries the tag counter, surplus bytes and last outcome from one command to the next, so
 * commands must run one after another. A failure that leaves the stream in doubt closes the
 * handle, and later commands repeat its sentence until the session is reopened. The account check
 * uses one ordinary libcurl transfer instead.
 */
#include "mail/imap_session.h"

#include "core/core_test_hooks.h"
#include "core/service_settings.h"
#include "core/text_helpers.h"
#include "mail/mail_test_hooks.h"
#include "mail/socket_wait.h"
#include "wallet/http_request.h"
#include "wallet/tls_trust.h"

#include <algorithm>
#include <chrono>

namespace {

// Converts to true when something went wrong, so `if (Failure f = send_all(...))` enters its
// branch on failure; a default-constructed value means success.
struct Failure {
    ImapOutcome outcome = ImapOutcome::ok;
    std::string text;
    explicit operator bool() const { return outcome != ImapOutcome::ok; }
};

Failure fail(ImapOutcome outcome, std::string text) { return Failure{outcome, std::move(text)}; }

// Taken from the steady clock, so a change of the system time can neither trigger nor postpone a
// stall time-out.
int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string imap_url(const MailSettings& s, const char* path) {
    std::string scheme = (s.tls && s.imap_port == 993) ? "imaps://" : "imap://";
    return scheme + s.imap_host + ":" + std::to_string(s.imap_port) + path;
}

enum class Scan { need_more, tagged, go_ahead };

// Walks complete lines from `pos` (a line start), stepping over literals by length. Stops at the
// tagged line, or, when `want_go_ahead`, at a continuation line ("+ ..."). `pos` is left at the first
// line start not yet examined, so a caller that receives more bytes resumes there.
Scan scan_reply(const std::string& b, const std::string& pattern, bool want_go_ahead, size_t& pos, size_t& line_start,
                size_t& end) {
    while (pos < b.size()) {
        size_t lf = b.find('\n', pos);
        if (lf == std::string::npos) return Scan::need_more;  // a line counts once complete
        // Tested only at a line start and after literals were stepped over, so a letter whose text
        // holds "pn3 OK" cannot end the reply early.
        if (b.compare(pos, pattern.size(), pattern) == 0) {
            line_start = pos;
            end = lf + 1;
            return Scan::tagged;
        }
        if (want_go_ahead && b[pos] == '+') {
            line_start = pos;
            end = lf + 1;
            return Scan::go_ahead;
        }
        int64_t n = literal_at_line_end(b, pos, lf);
        size_t next = lf + 1;
        if (n > 0) {
            // The literal is not here in full, so `pos` stays at the start of the announcing line
            // and the next call reads its length again. Subtracting on the right keeps a huge
            // length from overflowing an addition.
            if (static_cast<uint64_t>(n) > b.size() - next) return Scan::need_more;
            next += static_cast<size_t>(n);
        }
        pos = next;
    }
    return Scan::need_more;
}

// The pieces of a command: each but the last ends with a synchronising literal marker "{n}" CR LF,
// after which the server's go-ahead is awaited; the n bytes of a literal are never searched. False
// when a CR, LF or NUL stands anywhere else or a literal is longer than the rest of the command.
bool split_at_literals(const std::string& command, std::vector<std::string>& parts) {
    parts.clear();
    size_t from = 0, i = 0;
    const size_t n = command.size();
    while (i < n) {
        char c = command[i];
        if (c != '\r' && c != '\n' && c != '\0') {
            ++i;
            continue;
        }
        // A line break is allowed only straight after a closing brace; everything else that could
        // start a second command line is refused here.
        if (c != '\r' || i + 1 >= n || command[i + 1] != '\n' || i == 0 || command[i - 1] != '}') return false;
        size_t d = i - 1;
        while (d > from && is_digit(command[d - 1])) --d;
        // Refuses "{}", a marker without its opening brace and more than 18 digits, which keeps
        // the sum below from overflowing.
        if (d == i - 1 || d == from || command[d - 1] != '{' || i - 1 - d > 18) return false;
        size_t length = 0;
        for (size_t k = d; k < i - 1; ++k) length = length * 10 + static_cast<size_t>(command[k] - '0');
        i += 2;
        if (length > n - i) return false;
        parts.push_back(command.substr(from, i - from));
        from = i;
        // Jumps over the literal's bytes, so line breaks and NULs inside it are accepted as data.
        i += length;
    }
    parts.push_back(command.substr(from));
    return true;
}

curl_socket_t active_socket(CURL* h) {
    curl_socket_t s = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(h, CURLINFO_ACTIVESOCKET, &s) != CURLE_OK) return CURL_SOCKET_BAD;
    return s;
}

// A command may take as long as its bytes keep moving (a large APPEND on a slow uplink); it gives up
// only when nothing moved either way for the stall limit.
bool stalled(int64_t last_progress) { return now_ms() - last_progress > imap_stall_limit_ms; }

// `last_progress` is shared by all sends and receives of one command, so bytes moving in either
// direction restart the stall limit.
Failure send_all(ImapSession& session, const std::string& data, int64_t& last_progress, curl_socket_t sock) {
    size_t sent_total = 0;
    while (sent_total < data.size()) {
        if (stalled(last_progress)) return fail(ImapOutcome::timed_out, kMailboxTookTooLong);
        size_t n = 0;
        CURLcode rc = curl_easy_send(session.handle, data.data() + sent_total, data.size() - sent_total, &n);
        // The socket is full for now. The wait is kept short so that the loop returns to the stall
        // check often.
        if (rc == CURLE_AGAIN) {
            wait_socket(sock, true, 20);
            continue;
        }
        if (rc != CURLE_OK) return fail(ImapOutcome::transport_error, curl_easy_strerror(rc));
        if (n == 0) return fail(ImapOutcome::closed, kMailboxClosed);
        // libcurl may take only part of the data; the next round continues behind the bytes it
        // accepted.
        sent_total += n;
        last_progress = now_ms();
    }
    return {};
}

// Returns after the first successful read, whatever its size, so that imap_command can look for
// the tagged line before it waits for more.
Failure receive_some(ImapSession& session, std::string& work, int64_t& last_progress, curl_socket_t sock) {
    char chunk[8192];
    for (;;) {
        if (stalled(last_progress)) return fail(ImapOutcome::timed_out, kMailboxTookTooLong);
        size_t n = 0;
        CURLcode rc = curl_easy_recv(session.handle, chunk, sizeof chunk, &n);
        if (rc == CURLE_AGAIN) {
            wait_socket(sock, false, 20);
            continue;
        }
        if (rc != CURLE_OK) return fail(ImapOutcome::transport_error, curl_easy_strerror(rc));
        // A successful read of zero bytes means that the server has closed its side.
        if (n == 0) return fail(ImapOutcome::closed, kMailboxClosed);
        last_progress = now_ms();
        work.append(chunk, n);
        // the rest of the reply is still on its way, so the connection cannot serve another command
        if (work.size() > imap_reply_cap) return fail(ImapOutcome::too_large, kLettersUnreadable);
        return {};
    }
}

// Ends the session after a failure that leaves the connection in an unknown state.
std::string end_session(ImapSession& session, const Failure& f) {
    session.last_outcome = f.outcome;
    session.buffer.clear();
    // Closing makes later commands stop at the null handle. The sentence is stored first, because
    // that is what they return.
    if (imap_outcome_ends_session(f.outcome)) {
        session.failure = f.text;
        close_imap_session(session);
    }
    return f.text;
}

// libcurl keeps the pointer instead of copying the list, so the list must live until the option is
// reset or the handle is gone.
curl_slist* test_routes(CURL* h) {
    curl_slist* list = nullptr;
    for (const auto& entry : imap_test_connect_to) list = curl_slist_append(list, entry.c_str());
    if (list) curl_easy_setopt(h, CURLOPT_CONNECT_TO, list);
    return list;
}

void drop_test_routes(CURL* h, curl_slist* list) {
    if (!list) return;
    curl_easy_setopt(h, CURLOPT_CONNECT_TO, nullptr);
    curl_slist_free_all(list);
}

// Sorts, removes duplicates and keeps the `cap` highest numbers.
void keep_highest(std::vector<uint64_t>& v, size_t cap) {
    // Sorting comes first because std::unique removes only neighbouring duplicates. With a cap of
    // 3, {5, 1, 5, 9, 7} becomes {1, 5, 7, 9} and then {5, 7, 9}.
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    if (v.size() > cap) v.erase(v.begin(), v.end() - static_cast<std::ptrdiff_t>(cap));
}

}  // namespace

// When the line [start, lf) ends with "{digits}" (an optional '+' before '}' for non-synchronising
// literals), its length; -1 when the line announces no literal. "{}" counts as length 0.
int64_t literal_at_line_end(const std::string& b, size_t start, size_t lf) {
    size_t e = lf;
    if (e > start && b[e - 1] == '\r') --e;
    if (e <= start || b[e - 1] != '}') return -1;
    // `i` walks back from the brace over an optional '+' and the digits. For "{12+}" it ends on
    // the 1 while `digits_end` is on the '+', giving 12.
    size_t i = e - 1;
    if (i > start && b[i - 1] == '+') --i;
    size_t digits_end = i;
    while (i > start && is_digit(b[i - 1])) --i;
    if (i == start || b[i - 1] != '{') return -1;
    // Eighteen digits always fit in int64_t; longer runs are not summed, so the value cannot
    // overflow.
    if (digits_end - i > 18) return INT64_MAX;  // never completes; the reply cap ends the wait
    int64_t n = 0;
    for (size_t k = i; k < digits_end; ++k) n = n * 10 + (b[k] - '0');
    return n;
}

ImapSession::~ImapSession() { close_imap_session(*this); }

// Objects are destroyed in reverse order, so when this one is declared after the session, the
// reference is still valid in the destructor.
SessionOutcome::SessionOutcome(const ImapSession& session, ImapOutcome* out) : session_(session), out_(out) {
    if (out_) *out_ = ImapOutcome::ok;
}

SessionOutcome::~SessionOutcome() {
    // A refusal or unsendable command leaves the caller's value at ok, because the connection
    // itself survived.
    if (out_ && imap_outcome_ends_session(session_.last_outcome)) *out_ = session_.last_outcome;
}

// After `refused` the tagged line has been read, and after `bad_input` nothing was sent, so in
// both cases the stream is still in step and the session stays open.
bool imap_outcome_ends_session(ImapOutcome outcome) {
    return outcome == ImapOutcome::timed_out || outcome == ImapOutcome::closed ||
           outcome == ImapOutcome::transport_error || outcome == ImapOutcome::too_large;
}

std::string tagged_line_result(const std::string& line, const std::string& tag) {
    // Skips the tag and its blank: for "pn3 OK done" the word begins at index 4. The minimum keeps
    // substr within a line shorter than that.
    size_t w = std::min(line.size(), tag.size() + 1);
    size_t we = w;
    while (we < line.size() && line[we] != ' ' && line[we] != '\r' && line[we] != '\n') ++we;
    std::string word = line.substr(w, we - w);
    // Compares the whole word in either case, so "ok" passes while "OKAY" counts as a refusal.
    if (word.size() == 2 && (word[0] == 'O' || word[0] == 'o') && (word[1] == 'K' || word[1] == 'k')) return {};
    return line.substr(0, 180);
}

void apply_login_options(CURL* handle, const MailSettings& settings) {
    apply_tls_trust(handle);
    curl_easy_setopt(handle, CURLOPT_USERNAME, settings.user.c_str());
    // A token takes precedence: when both are present, the password is not given to libcurl at
    // all.
    if (!settings.access_token.empty()) {
        curl_easy_setopt(handle, CURLOPT_XOAUTH2_BEARER, settings.access_token.c_str());
        curl_easy_setopt(handle, CURLOPT_LOGIN_OPTIONS, "AUTH=XOAUTH2");
    } else {
        curl_easy_setopt(handle, CURLOPT_PASSWORD, settings.pass.c_str());
    }
    if (settings.tls) curl_easy_setopt(handle, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
}

std::string imap_open(const MailSettings& settings, ImapSession& session) {
    // A session object may be reused: the old handle is released, and the tags, leftover bytes and
    // failure of the earlier connection must not reach the new one.
    close_imap_session(session);
    session.tag_counter = 0;
    session.buffer.clear();
    session.last_outcome = ImapOutcome::ok;
    session.failure.clear();
    // a password or token never crosses the network in the clear
    if (!settings.tls && !is_loopback_host(settings.imap_host)) return kLoginNeedsTls;
    CURL* h = curl_easy_init();
    if (!h) return "Mail library failed to start.";
    char errbuf[CURL_ERROR_SIZE] = {0};
    std::string url = imap_url(settings, "/");
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // libcurl stops after connecting and signing in and leaves the connection open, which is what
    // allows curl_easy_send and curl_easy_recv on it later.
    curl_easy_setopt(h, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, kMailUserAgent);
    apply_login_options(h, settings);
    curl_slist* routes = test_routes(h);
    CURLcode rc = curl_easy_perform(h);
    drop_test_routes(h, routes);
    // The handle outlives this function but `errbuf` does not, so libcurl must let go of the
    // buffer before the return.
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    if (rc != CURLE_OK) {
        std::string error = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
        curl_easy_cleanup(h);
        // A denied login is reported as `refused`, which keeps a wrong password apart from a
        // mailbox that could not be reached.
        session.last_outcome = rc == CURLE_OPERATION_TIMEDOUT ? ImapOutcome::timed_out
                               : rc == CURLE_LOGIN_DENIED     ? ImapOutcome::refused
                                                              : ImapOutcome::transport_error;
        return error;
    }
    session.handle = h;
    return {};
}

// Scans from the beginning on every call and does not stop at "+" lines; `end` is written only
// when the result is true.
bool find_tagged_reply(const std::string& buffer, const std::string& tag, size_t& end) {
    size_t pos = 0, line_start = 0;
    return scan_reply(buffer, tag + " ", false, pos, line_start, end) == Scan::tagged;
}

std::string imap_command(ImapSession& session, const std::string& command, std::string& reply) {
    reply.clear();
    if (!session.handle) {
        if (session.failure.empty()) return end_session(session, fail(ImapOutcome::closed, kMailboxClosed));
        // The outcome that ended the session is kept, so each later command reports the original
        // cause and not merely a closed connection.
        session.last_outcome = session.last_outcome == ImapOutcome::ok ? ImapOutcome::closed : session.last_outcome;
        return session.failure;
    }
    std::vector<std::string> parts;
    // Checked before the counter moves and before any byte goes out, so a refused command leaves
    // the session exactly as usable as it was.
    if (!split_at_literals(command, parts)) {
        session.last_outcome = ImapOutcome::bad_input;
        return kCommandNotSendable;
    }
    ++session.tag_counter;
    std::string tag = "pn" + std::to_string(session.tag_counter);
    // The trailing blank keeps the tag pn1 from matching a line that begins with pn10.
    std::string pattern = tag + " ";
    parts.front().insert(0, pattern);
    parts.back() += "\r\n";
    int64_t last_progress = now_ms();
    curl_socket_t sock = active_socket(session.handle);

    // Bytes that came after the previous tagged line become the start of this reply. They begin at
    // a line start, as scan_reply requires of `pos`.
    std::string work = std::move(session.buffer);
    session.buffer.clear();
    size_t pos = 0, line_start = 0, end = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (Failure f = send_all(session, parts[i], last_progress, sock)) return end_session(session, f);
        bool last = i + 1 == parts.size();
        for (;;) {
            // A go-ahead is looked for only while pieces remain to be sent; after the last one, a
            // "+" line is passed over like other lines.
            Scan s = scan_reply(work, pattern, !last, pos, line_start, end);
            // This can happen before all pieces are out, when the server rejects a literal it was
            // offered. The remaining pieces are then never sent.
            if (s == Scan::tagged) {
                reply = work.substr(0, end);
                session.buffer = work.substr(end);
                std::string result = tagged_line_result(reply.substr(line_start), tag);
                session.last_outcome = result.empty() ? ImapOutcome::ok : ImapOutcome::refused;
                return result;
            }
            if (s == Scan::go_ahead) {
                // the go-ahead is no part of the reply; what came before it is
                work.erase(line_start, end - line_start);
                // The erase moved the bytes behind the go-ahead line to this position, so scanning
                // continues here without skipping any.
                pos = line_start;
                break;
            }
            if (Failure f = receive_some(session, work, last_progress, sock)) return end_session(session, f);
        }
    }
    return end_session(session, fail(ImapOutcome::closed, kMailboxClosed));  // not reached
}

std::vector<uint64_t> parse_search_reply(const std::string& reply) {
    std::vector<uint64_t> out;
    if (reply.size() < 6) return out;
    size_t s = reply.find("SEARCH");
    if (s == std::string::npos) return out;
    size_t ls = reply.rfind('\n', s);
    ls = ls == std::string::npos ? 0 : ls + 1;
    // The word must stand on an untagged line; a bare "pn4 OK SEARCH completed" yields no numbers.
    if (reply.compare(ls, 2, "* ") != 0) return out;
    size_t i = s + 6;
    bool line_start = false;
    while (i < reply.size()) {
        char c = reply[i];
        // Stops at the program's own tagged line, so digits in its closing text, such as a
        // duration, are not taken for hits.
        if (line_start && c == 'p' && i + 2 < reply.size() && reply[i + 1] == 'n' && is_digit(reply[i + 2])) break;
        line_start = false;
        if (c == '\n') {
            line_start = true;
            ++i;
        } else if (c == '{') {
            size_t close = reply.find('}', i);
            i = close == std::string::npos ? reply.size() : close + 1;
        } else if (is_digit(c)) {
            uint64_t n = 0;
            bool overflow = false;
            while (i < reply.size() && is_digit(reply[i])) {
                uint64_t d = static_cast<uint64_t>(reply[i] - '0');
                // Tested before the multiplication. The remaining digits are still consumed, so
                // the tail of an oversized number is not read as a number of its own.
                if (n > (UINT64_MAX - d) / 10) overflow = true;
                n = n * 10 + d;
                ++i;
            }
            if (n != 0 && !overflow) out.push_back(n);
            // Trimming at twice the limit bounds memory and sorts only after at least a million
            // further numbers. Nothing wanted is lost: a number already below the million highest
            // cannot return to them.
            if (out.size() >= 2 * kMaxSearchHits) keep_highest(out, kMaxSearchHits);
        } else {
            ++i;
        }
    }
    keep_highest(out, kMaxSearchHits);
    return out;
}

// For {4, 7, 9, 12} with from 1 and to 3 the result is "7,9". A `to` past the end is cut to the
// size, and an empty range gives an empty string.
std::string imap_number_set(const std::vector<uint64_t>& numbers, size_t from, size_t to) {
    std::string set;
    for (size_t i = from; i < to && i < numbers.size(); ++i) {
        if (i > from) set += ',';
        set += std::to_string(numbers[i]);
    }
    return set;
}

// The null handle makes a second call, including the destructor's, harmless. The outcome and
// failure sentence are left in place for later commands.
void close_imap_session(ImapSession& session) {
    if (session.handle) curl_easy_cleanup(session.handle);
    session.handle = nullptr;
}

std::string imap_string(const std::string& text) {
    bool literal = false;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u == 0 || u == '\r' || u == '\n' || u >= 0x80) literal = true;
    }
    std::string out;
    out.reserve(text.size() + 24);
    if (literal) {
        out.push_back('{');
        // The length counts bytes, not characters, as split_at_literals expects: "Grün" in UTF-8
        // is announced as {5}.
        out.append(std::to_string(text.size()));
        out.append("}\r\n", 3);
        out.append(text);
        return out;
    }
    out.push_back('"');
    for (char c : text) {
        // Without the backslash, a quote in the text would end the string early and the rest would
        // be read as part of the command.
        if (c == '\\' || c == '"') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string quote_mailbox(const std::string& name) { return imap_string(name); }

std::string imap_inbox_url(const MailSettings& settings) { return imap_url(settings, "/INBOX"); }

std::string imap_request(const MailSettings& settings, const std::string& request, std::string& reply) {
    reply.clear();
    if (settings.imap_host.empty() || settings.user.empty()) return "Add the mailbox first.";
    if (settings.access_token.empty() && settings.pass.empty()) return "Add the mailbox password, or use Gmail login.";
    if (!settings.tls && !is_loopback_host(settings.imap_host)) return kLoginNeedsTls;
    CURL* h = curl_easy_init();
    if (!h) return "Mail library failed to start.";
    char errbuf[CURL_ERROR_SIZE] = {0};
    std::string url = imap_inbox_url(settings);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.c_str());
    ReplySink sink{&reply, imap_reply_cap};
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, append_capped_reply);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 12L);
    // Limits the whole transfer, unlike the stall limit of a session, which starts anew with each
    // byte moved.
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 40L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, kMailUserAgent);
    apply_login_options(h, settings);
    curl_slist* routes = test_routes(h);
    CURLcode rc = curl_easy_perform(h);
    // The handle goes first because it still refers to the route list freed on the next line;
    // freeing a null list does nothing.
    curl_easy_cleanup(h);
    curl_slist_free_all(routes);
    if (rc == CURLE_OK) return {};
    // Asked before the result code, since a transfer stopped for its size would otherwise be
    // reported in libcurl's general words.
    if (sink.overflowed) return kLettersUnreadable;
    if (rc == CURLE_OPERATION_TIMEDOUT) return kMailboxTookTooLong;
    return errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
}

uint64_t uid_validity_of(const std::string& select_reply) {
    size_t p = select_reply.find("[UIDVALIDITY ");
    if (p == std::string::npos) return 0;
    p += 13;
    uint64_t n = 0;
    // The bound on `n` ends the loop before another digit could wrap the value.
    while (p < select_reply.size() && is_digit(select_reply[p]) && n < UINT64_MAX / 10)
        n = n * 10 + static_cast<uint64_t>(select_reply[p++] - '0');
    return n;
}

std::string select_folder(ImapSession& session, const std::string& folder, uint64_t expected_validity,
                          std::string& reply) {
    std::string error = imap_command(session, "SELECT " + quote_mailbox(folder.empty() ? "INBOX" : folder), reply);
    if (!error.empty()) return error;
    if (expected_validity != 0) {
        uint64_t now = uid_validity_of(reply);
        // A server that reports no UIDVALIDITY is let through. On a mismatch the SELECT itself
        // succeeded, so `last_outcome` is ok and only the returned sentence tells the caller to
        // stop.
        if (now != 0 && now != expected_validity) return kFolderRenumbered;
    }
    return {};
}
