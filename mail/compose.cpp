/*
 * Turns the pieces of an outgoing letter into one message text and decides whether a held letter
 * may be answered automatically. compose_message is the centre: it encodes the address lists and
 * the subject, lets text_body choose between 7bit and quoted-printable, and puts files behind the
 * text as Base64 parts under a random boundary. The header encoders flatten a value before they
 * fold or encode it, so each line break in their result is one they put there. reply_headers makes
 * lines meant for the extra_headers argument. The two gates at the end work on a received letter
 * and build nothing. The only state that changes between calls is an atomic counter for the last
 * random fallback.
 */
#include "mail/compose.h"

#include "core/hex_text.h"
#include "core/percent_encode.h"
#include "core/text_helpers.h"
#include "mail/sender_auth.h"
#include "wallet/bitcoin_primitives.h"

#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

const char upper_hex[] = "0123456789ABCDEF";

bool all_zero(const unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// Last resort when no generator answers: unique per call, never all zero, not guessable from outside
// without the process's clocks and addresses.
void clock_counter_bytes(unsigned char out[8]) {
    static std::atomic<uint64_t> counter{0};
    std::string seed;
    auto add = [&seed](uint64_t v) { seed.append(reinterpret_cast<const char*>(&v), sizeof v); };
    add(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    add(static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    // The counter makes the seed differ between two calls even when both clocks read the same;
    // being atomic, it also gives two threads different values.
    add(++counter);
    add(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    add(reinterpret_cast<uintptr_t>(&seed));
    Bytes digest = sha256(reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
    for (int i = 0; i < 8; ++i) out[i] = digest[i];
    if (all_zero(out, 8)) out[7] = 1;
}

// EVP_EncodeBlock writes no line breaks but ends its output with a NUL, hence the extra byte in
// the buffer, which the resize drops again: 42 bytes need 57 and leave 56.
std::string base64_one_line(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

bool has_high_byte(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 128) return true;
    return false;
}

// Length of the UTF-8 sequence that starts with `lead` (1 for a stray byte, so cutting never stalls).
size_t utf8_sequence_length(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    // Bytes F8 to FF fail the test above and count as one byte here; continuation bytes 80 to BF
    // fall through to the last return.
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

// The '<' that opens the address of a piece: the first one outside a quoted display name.
size_t address_bracket(const std::string& piece) {
    bool quoted = false;
    for (size_t i = 0; i < piece.size(); ++i) {
        char c = piece[i];
        // An escaped character inside quotes is stepped over, so that \" does not end the display
        // name and expose a '<' that belongs to it.
        if (quoted && c == '\\') ++i;
        else if (c == '"') quoted = !quoted;
        else if (c == '<' && !quoted) return i;
    }
    return std::string::npos;
}

// An unstructured header value (ASCII) folded at blanks so lines stay within 78 characters where
// the words allow; `used` is what the field name takes of the first line. A word that would still
// make a line longer than 998 is sent as encoded words, which may be cut anywhere.
std::string fold_unstructured(const std::string& value, size_t used) {
    std::string out;
    size_t line = used, pos = 0;
    bool too_long = false;
    while (pos < value.size()) {
        // The search starts one past `pos`, so each word after the first keeps the blank before
        // it: "ab cd" gives "ab" and " cd". A line break put before such a word leaves the blank
        // as the mark of a continued line, and unfolding restores the text.
        size_t next = value.find(' ', pos + 1);
        std::string word = value.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        // With 74 characters on the line, " today" would make 80, so it moves down and the count
        // restarts at 6. Requiring `line > used` prevents a break directly behind the field name.
        if (line + word.size() > 78 && line > used && word[0] == ' ') {
            out += "\r\n";
            line = 0;
        }
        out += word;
        line += word.size();
        too_long = too_long || line > 998;
        pos = next == std::string::npos ? value.size() : next;
    }
    // The empty result tells the caller that folding failed; encode_header_text separates it from
    // an empty input by looking at the input itself.
    return too_long ? std::string() : out;
}

// Bare LF and bare CR become CR LF: SMTP servers refuse or rewrite bare line ends.
std::string crlf_line_ends(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            // The LF of a CR LF pair is swallowed, else one line end would become two.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// Expects line ends already made CR LF, which are not counted: a line of 998 bytes passes, one of
// 999 does not. A NUL byte also forces the encoding, since 7bit text may not hold one.
bool needs_quoted_printable(const std::string& crlf_text) {
    size_t line = 0;
    for (size_t i = 0; i < crlf_text.size(); ++i) {
        char c = crlf_text[i];
        if (c == '\0') return true;
        if (c == '\r' && i + 1 < crlf_text.size() && crlf_text[i + 1] == '\n') {
            line = 0;
            ++i;
        } else if (++line > 998) {
            return true;
        }
    }
    return false;
}

// The text part's transfer-encoding line and its content, line ends made CR LF and the final CR LF
// added when missing. libcurl's MAIL FROM cannot declare BODY=8BITMIME, so a body with bytes above
// 127 goes as quoted-printable, which every server carries unchanged.
void text_body(const std::string& body, std::string& encoding_line, std::string& content) {
    // Line ends come first: the checks and the encoder below take only CR LF for a line end, and a
    // bare LF would be written as "=0A" instead of breaking the line.
    std::string text = crlf_line_ends(body);
    if (needs_quoted_printable(text) || has_high_byte(text)) {
        encoding_line = "Content-Transfer-Encoding: quoted-printable\r\n";
        text = encode_quoted_printable(text);
    } else {
        encoding_line = "Content-Transfer-Encoding: 7bit\r\n";
    }
    // An empty body becomes a single CR LF. In a multipart letter this final line end also makes
    // the next boundary start on a line of its own.
    if (text.empty() || text.back() != '\n') text += "\r\n";
    content = text;
}

}  // namespace

// Either generator may be null and is then passed over. An all-zero draw counts as a failure even
// when the generator reports success.
std::string random_hex16_from(RandomFill primary, RandomFill fallback) {
    unsigned char bytes[8] = {};
    bool ok = primary && primary(bytes, sizeof bytes) && !all_zero(bytes, sizeof bytes);
    if (!ok) {
        // Whatever a failed first generator left behind is cleared before the second one fills the
        // buffer.
        for (auto& b : bytes) b = 0;
        ok = fallback && fallback(bytes, sizeof bytes) && !all_zero(bytes, sizeof bytes);
    }
    if (!ok) clock_counter_bytes(bytes);
    return hex_encode(bytes, sizeof bytes);
}

std::string new_message_id(const std::string& address) {
    // The address has to be a bare one: everything behind the first '@' is copied into the
    // identifier, a closing '>' included.
    size_t at = address.find('@');
    std::string domain = at == std::string::npos ? std::string() : address.substr(at + 1);
    if (domain.empty()) domain = "pennart";
    std::string id = "<";
    id += random_hex16();
    id += '@';
    id += domain;
    id += '>';
    return id;
}

std::string rfc2822_date(std::time_t when) {
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &when);
#else
    gmtime_r(&when, &tm);
#endif
    char buf[64];
    // Day and month names come from the fixed tables, so the process locale cannot change them as
    // it can with strftime.
    std::snprintf(buf, sizeof buf, "%s, %02u %s %04u %02u:%02u:%02u +0000", days[tm.tm_wday % 7],
                  static_cast<unsigned>(tm.tm_mday), months[tm.tm_mon % 12], static_cast<unsigned>(tm.tm_year + 1900),
                  static_cast<unsigned>(tm.tm_hour), static_cast<unsigned>(tm.tm_min), static_cast<unsigned>(tm.tm_sec));
    return buf;
}

std::string rfc2822_now() {
    return rfc2822_date(std::time(nullptr));
}

std::string mime_type_for(const std::string& name) {
    static const std::pair<const char*, const char*> table[] = {
        {"pdf", "application/pdf"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"txt", "text/plain"},
        {"csv", "text/csv"},
        {"zip", "application/zip"},
        {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"mp3", "audio/mpeg"},
        {"mp4", "video/mp4"},
        {"wav", "audio/wav"},
        {"json", "application/json"},
    };
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        std::string ext = lower_copy(name.substr(dot + 1));
        for (const auto& row : table)
            if (ext == row.first) return row.second;
    }
    return "application/octet-stream";
}

std::string content_disposition(const std::string& name) {
    std::string plain;
    bool replaced = false;
    for (unsigned char c : name) {
        // CR and LF are replaced too, so a file name cannot start a new header line. The
        // replacement goes by bytes: a two-byte UTF-8 letter becomes "__" in the plain name, while
        // the second form below is made from the unchanged name.
        if (c < 32 || c > 126 || c == '"' || c == '\\') {
            plain += '_';
            replaced = true;
        } else {
            plain += static_cast<char>(c);
        }
    }
    if (plain.empty()) plain = "attachment";
    std::string line = "Content-Disposition: attachment; filename=\"" + plain + "\"";
    if (replaced) line += "; filename*=UTF-8''" + percent_encode(name);
    return line + "\r\n";
}

std::string encode_header_text(const std::string& text) {
    std::string flat = flatten_header_value(text);
    if (!has_high_byte(flat)) {
        std::string folded = fold_unstructured(flat, 9);  // "Subject: "
        // An empty result for a text that is not empty means a word was too long to fold; the text
        // then goes on to the encoded words below although it is ASCII.
        if (!folded.empty() || flat.empty()) return folded;
    }
    // 42 bytes make 56 Base64 characters: with "=?UTF-8?B?" and "?=" one word takes 68, so even
    // the first line behind "Subject: " stays within 78.
    const size_t max_chunk = 42;
    std::string out;
    size_t pos = 0;
    while (pos < flat.size()) {
        size_t end = pos;
        while (end < flat.size()) {
            size_t len = utf8_sequence_length(static_cast<unsigned char>(flat[end]));
            // A sequence cut off by the end of the text is taken as far as it goes, so `end`
            // cannot pass the last byte.
            if (end + len > flat.size()) len = flat.size() - end;
            // After 41 ASCII bytes a two-byte letter would make 43, so the word closes at 41 and
            // the letter opens the next one whole.
            if (end + len - pos > max_chunk) break;
            end += len;
        }
        if (end == pos) end = pos + 1;
        // Readers drop white space between neighbouring encoded words, so this fold adds no blank
        // to the decoded text.
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" + base64_one_line(flat.substr(pos, end - pos)) + "?=";
        pos = end;
    }
    return out;
}

std::vector<std::string> split_address_list(const std::string& list) {
    std::vector<std::string> pieces;
    std::string piece;
    bool quoted = false;
    auto finish = [&] {
        std::string t = trim_spaces_tabs(piece);
        if (!t.empty()) pieces.push_back(t);
        piece.clear();
        quoted = false;
    };
    for (size_t i = 0; i < list.size(); ++i) {
        char c = list[i];
        // A line end closes the piece even inside quotes, and finish() resets the quote state, so
        // a forgotten closing quote spoils only its own line.
        if (c == '\r' || c == '\n') {
            finish();
        } else if (!quoted && (c == ',' || c == ';')) {
            finish();
        } else {
            if (c == '"') quoted = !quoted;
            // Backslash and escaped character are copied together, so \" does not switch `quoted`
            // and a comma behind it still belongs to the name. A line end behind the backslash is
            // left for the next round, where it ends the piece.
            if (quoted && c == '\\' && i + 1 < list.size() && list[i + 1] != '\r' && list[i + 1] != '\n') {
                piece += c;
                c = list[++i];
            }
            piece += c;
        }
    }
    finish();
    return pieces;
}

std::string envelope_address(const std::string& piece) {
    size_t lt = address_bracket(piece);
    if (lt != std::string::npos) {
        // A '<' that is not closed is no address form; the whole trimmed piece is returned
        // instead.
        size_t gt = piece.find('>', lt + 1);
        if (gt != std::string::npos) return trim_spaces_tabs(piece.substr(lt + 1, gt - lt - 1));
    }
    return trim_spaces_tabs(piece);
}

std::string encode_address_list(const std::string& list) {
    std::string out;
    for (const std::string& raw : split_address_list(list)) {
        std::string piece = flatten_header_value(raw);
        if (piece.empty()) continue;
        size_t lt = address_bracket(piece);
        // Only a name standing before a closed "<...>" is looked at. A bare address, or one that
        // starts with '<', goes out as it is, bytes above 127 included.
        if (lt != std::string::npos && lt > 0 && piece.find('>', lt) != std::string::npos) {
            std::string name = trim_spaces_tabs(piece.substr(0, lt));
            if (has_high_byte(name)) {
                // encoded words may not stand inside a quoted string: unquote first
                if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
                    std::string inner;
                    for (size_t i = 1; i + 1 < name.size(); ++i) {
                        // A backslash directly before the closing quote has nothing left to escape
                        // and is kept as a character.
                        if (name[i] == '\\' && i + 2 < name.size()) ++i;
                        inner += name[i];
                    }
                    name = inner;
                }
                piece = encode_header_text(name) + " " + piece.substr(lt);
            }
        }
        // one address per line once a line would pass 78 characters ("To: " counted)
        size_t last_break = out.rfind('\n');
        size_t line = last_break == std::string::npos ? out.size() + 4 : out.size() - last_break - 1;
        // A long name may have been encoded over several lines; only the piece's first line has to
        // fit behind what is already there.
        size_t first_line = piece.find('\r');
        size_t piece_len = first_line == std::string::npos ? piece.size() : first_line;
        // The 2 stands for ", ". With 60 characters so far, "To: " makes 64, and a piece of 20
        // gives 86, so it goes to a new line while the comma stays on the old one.
        if (!out.empty()) out += line + 2 + piece_len > 78 ? ",\r\n " : ", ";
        out += piece;
    }
    return out;
}

std::string encode_quoted_printable(const std::string& text) {
    std::string out;
    size_t column = 0;
    auto put = [&](const std::string& token) {
        // Tokens are placed whole, so an "=C3" is not split by a soft break. At column 73 it would
        // reach 76, so the line closes with "=", which keeps lines within 76 characters.
        if (column + token.size() > 75) {
            out += "=\r\n";
            column = 0;
        }
        out += token;
        column += token.size();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "\r\n";
            column = 0;
            ++i;
            continue;
        }
        // A blank or tab at the end of a line is written as "=20" or "=09", because mail servers
        // may strip trailing white space.
        bool at_line_end = i + 1 == text.size() || (text[i + 1] == '\r' && i + 2 < text.size() && text[i + 2] == '\n');
        bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !at_line_end);
        if (literal) {
            put(std::string(1, static_cast<char>(c)));
        } else {
            put(std::string{'=', upper_hex[c >> 4], upper_hex[c & 15]});
        }
    }
    return out;
}

std::string compose_message(const std::string& from, const std::string& to, const std::string& subject,
                            const std::string& message_id, const std::string& extra_headers,
                            const std::string& body, const std::string& cc,
                            const std::vector<OutgoingFile>* files) {
    bool multipart = files && !files->empty();
    std::string boundary;
    if (multipart) {
        boundary = "Quillet" + random_hex16() + random_hex16();
        // The boundary has 39 characters, or 55 when lengthened, within MIME's limit of 70. Only
        // the body needs the search: files go as Base64, whose alphabet lacks the '-' that starts
        // a delimiter line.
        if (body.size() >= boundary.size() && body.find(boundary) != std::string::npos) boundary += random_hex16();
    }
    std::string m;
    // a non-ASCII address stays an address (SMTPUTF8); only a display name becomes encoded words
    m += "From: " + (has_high_byte(from) ? encode_address_list(from) : encode_header_text(from)) + "\r\n";
    m += "To: " + encode_address_list(to) + "\r\n";
    std::string cc_value = encode_address_list(cc);
    if (!cc_value.empty()) m += "Cc: " + cc_value + "\r\n";
    m += "Subject: " + encode_header_text(subject) + "\r\n";
    m += "Date: " + rfc2822_now() + "\r\n";
    m += "Message-ID: " + flatten_header_value(message_id) + "\r\n";
    m += "MIME-Version: 1.0\r\n";
    std::string encoding_line, content;
    text_body(body, encoding_line, content);
    if (multipart) {
        m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n";
    } else {
        m += "Content-Type: text/plain; charset=utf-8\r\n";
        // In a multipart letter this line describes the text part alone and is therefore written
        // there, not among the letter's own headers.
        m += encoding_line;
    }
    // Copied unchanged: a blank line in it would end the headers early, and a missing final CR LF
    // would join its last line to what follows.
    m += extra_headers;
    m += "\r\n";
    if (!multipart) return m + content;

    m += "--" + boundary + "\r\n";
    m += "Content-Type: text/plain; charset=utf-8\r\n";
    m += encoding_line;
    m += "\r\n";
    m += content;
    for (const OutgoingFile& f : *files) {
        std::string b64 = base64_lines(f.bytes);
        // One file that cannot be encoded drops the whole letter, so none goes out with an
        // attachment missing; callers must take an empty result as failure. An empty file is not
        // an error.
        if (b64.empty() && !f.bytes.empty()) return {};
        m += "--" + boundary + "\r\n";
        m += "Content-Type: " + flatten_header_value(f.type) + "\r\n";
        m += "Content-Transfer-Encoding: base64\r\n";
        m += content_disposition(f.name);
        m += "\r\n";
        m += b64;
    }
    m += "--" + boundary + "--\r\n";
    return m;
}

namespace {

// The "<...>" message identifiers of a header value, in order, each with its brackets.
std::vector<std::string> message_ids_in(const std::string& value) {
    std::vector<std::string> ids;
    size_t pos = 0;
    while ((pos = value.find('<', pos)) != std::string::npos) {
        size_t end = value.find('>', pos);
        if (end == std::string::npos) break;
        std::string id = value.substr(pos, end - pos + 1);
        // Refuses "<>" and anything with a blank or a second '<' inside. From "<a <b@c>" nothing
        // is taken, as the search goes on behind the '>'.
        if (id.size() > 2 && id.find_first_of(" \t\r\n<", 1) == std::string::npos) ids.push_back(id);
        pos = end + 1;
    }
    return ids;
}

}  // namespace

std::string reply_headers(const std::string& message_id, const std::string& references,
                          const std::string& in_reply_to) {
    std::vector<std::string> parent = message_ids_in(message_id);
    if (parent.empty()) return {};
    std::vector<std::string> chain = message_ids_in(references);
    if (chain.empty()) {
        std::vector<std::string> earlier = message_ids_in(in_reply_to);
        // Several In-Reply-To identifiers do not tell which one the thread came through, so they
        // are used only when there is exactly one.
        if (earlier.size() == 1) chain = earlier;
    }
    // the newest identifiers matter most: keep the first and the last ones within a 998-byte line
    chain.push_back(parent.front());
    // Each identifier counts 3 more for its CR LF and blank. Twelve of 80 bytes make 996, so the
    // second is removed, then the next, until ten make 830. The first and the parent's stay even
    // when those two alone pass the limit.
    while (chain.size() > 2) {
        size_t total = 0;
        for (const std::string& id : chain) total += id.size() + 3;
        if (total < 900) break;
        chain.erase(chain.begin() + 1);
    }
    std::string refs;
    for (const std::string& id : chain) refs += (refs.empty() ? "" : "\r\n ") + id;
    return "In-Reply-To: " + parent.front() + "\r\nReferences: " + refs + "\r\n";
}

bool may_auto_reply(const Letter& letter, const std::string& user) {
    std::string sender = bare_address(letter.from);
    // The shortest address that can pass is of the form "a@b".
    if (sender.size() < 3 || sender.size() > 254) return false;
    static const std::string refused = "\"(),:;<>\\";
    size_t ats = 0;
    for (unsigned char c : sender) {
        // Blanks, control characters and list or display-name punctuation mean this is not one
        // plain address. Bytes above 127 are let through.
        if (c < 33 || c == 127 || refused.find(static_cast<char>(c)) != std::string::npos) return false;
        if (c == '@') ++ats;
    }
    if (ats != 1 || sender.front() == '@' || sender.back() == '@') return false;
    // Keeps the program from answering the user's own letters. Only `user` is lowered here, so the
    // match relies on bare_address giving lower case.
    if (sender == lower_copy(user)) return false;
    for (const char* word : {"mailer-daemon", "no-reply", "noreply"})
        if (sender.find(word) != std::string::npos) return false;
    std::string submitted = lower_copy(letter.auto_submitted);
    // A missing header passes, and so does exactly "no" in any case; every other value refuses,
    // which keeps two automatic senders from answering each other without end.
    if (!submitted.empty() && submitted != "no") return false;
    if (!letter.list_unsub.empty()) return false;
    std::string precedence = lower_copy(letter.precedence);
    for (const char* word : {"bulk", "list", "junk"})
        if (precedence.find(word) != std::string::npos) return false;
    return true;
}

// The authentication result is consulted only for a letter that has passed the first gate; both
// must agree.
bool may_auto_reply_dmarc(const Letter& letter, const std::string& user) {
    // The parsed rule, not a text search: a comment or an ARC line can say "dmarc=pass" for a forged From.
    return may_auto_reply(letter, user) && sender_authenticated(letter);
}
