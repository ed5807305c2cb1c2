#include "mail/bodystructure.h"

#include "core/hex_text.h"
#include "core/text_helpers.h"
#include "core/charset.h"
#include "mail/header_decode.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

namespace {

constexpr int kMaxDepth = 64;

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void skip_ws(const std::string& t, size_t& p) {
    while (p < t.size() && is_ws(t[p])) ++p;
}

bool is_nil_at(const std::string& t, size_t p) {
    return p + 3 <= t.size() && lower_copy(t.substr(p, 3)) == "nil" && (p + 3 == t.size() || !is_alnum(t[p + 3]));
}

// A literal announcement "{n}" at `p`: the count (capped past any real text length) and the index
// behind the "}"; false when the braces do not hold digits only.
bool literal_head(const std::string& t, size_t p, size_t& count, size_t& after) {
    if (p + 1 >= t.size() || t[p] != '{' || !is_digit(t[p + 1])) return false;
    size_t q = p + 1, n = 0;
    while (q < t.size() && is_digit(t[q])) {
        if (n <= t.size()) n = n * 10 + static_cast<size_t>(t[q] - '0');
        ++q;
    }
    if (q >= t.size() || t[q] != '}') return false;
    count = n;
    after = q + 1;
    return true;
}

// Index behind the closing quote of a quoted string whose opening quote is at `p`; npos if none.
size_t skip_quoted(const std::string& t, size_t p) {
    for (size_t i = p + 1; i < t.size(); ++i) {
        if (t[i] == '\\') ++i;
        else if (t[i] == '"') return i + 1;
    }
    return std::string::npos;
}

// Case-insensitive search of `needle` (already lower case) in `lower` (a lower-cased copy).
bool has_word(const std::string& lower, const char* needle) { return lower.find(needle) != std::string::npos; }

int64_t leading_number(const std::string& s, size_t p, int64_t cap) {
    int64_t n = 0;
    for (; p < s.size() && is_digit(s[p]); ++p) {
        n = n * 10 + (s[p] - '0');
        if (n > cap) return cap;
    }
    return n;
}

// The own fields of a message/rfc822 part: its envelope and inner body are cut out, so the names
// and dispositions of the letter inside are not taken for the part's own.
std::string own_fields_of_message(const std::string& part) {
    size_t p = 0;
    std::string v;
    bool list;
    for (int i = 0; i < 7; ++i)
        if (!read_structure_token(part, p, v, list)) return part;
    size_t cut = p;
    for (int i = 0; i < 2; ++i)
        if (!read_structure_token(part, p, v, list)) return part.substr(0, cut);
    return part.substr(0, cut) + part.substr(p);
}

// `parent` is the lower-cased subtype of the multipart that holds the part ("" at the top);
// `alternative` the section of the nearest multipart/alternative above it ("" for the whole letter).
using PartVisitor = std::function<void(const std::string& part, const std::string& section, const std::string& parent,
                                       const std::optional<std::string>& alternative)>;

// The subtype of a multipart whose first child starts at `pos`: read behind its children.
std::string multipart_subtype(const std::string& text, size_t pos) {
    while (pos < text.size() && text[pos] == '(') {
        size_t close = find_close_paren(text, pos + 1);
        if (close >= text.size()) return {};
        pos = close + 1;
        skip_ws(text, pos);
    }
    std::string value;
    bool list = false;
    if (!read_structure_token(text, pos, value, list) || list) return {};
    return lower_copy(value);
}

// True when the multipart whose first child opens at `pos` holds a text/html part at any depth.
bool holds_html_part(const std::string& text, size_t pos) {
    size_t close = find_close_paren(text, pos);
    return lower_copy(text.substr(pos, close - pos)).find("\"text\" \"html\"") != std::string::npos;
}

void walk_body(const std::string& text, size_t& pos, const std::string& prefix, int depth, const std::string& parent,
               const std::optional<std::string>& alternative, const PartVisitor& visit) {
    skip_ws(text, pos);
    if (pos >= text.size() || text[pos] != '(') return;
    ++pos;
    if (depth >= kMaxDepth) {
        size_t close = find_close_paren(text, pos);
        pos = close < text.size() ? close + 1 : text.size();
        return;
    }
    skip_ws(text, pos);
    if (pos < text.size() && text[pos] == '(') {
        std::string subtype = multipart_subtype(text, pos);
        // Only an HTML page shows the pictures of its multipart/related; without one they are files.
        if (subtype == "related" && !holds_html_part(text, pos)) subtype = "related without a page";
        const std::optional<std::string> inner = subtype == "alternative" ? prefix : alternative;
        for (int n = 1; pos < text.size() && text[pos] == '('; ++n) {
            std::string child = prefix.empty() ? std::to_string(n) : prefix + "." + std::to_string(n);
            walk_body(text, pos, child, depth + 1, subtype, inner, visit);
            skip_ws(text, pos);
        }
        size_t close = find_close_paren(text, pos);
        pos = close < text.size() ? close + 1 : text.size();
        return;
    }
    size_t close = find_close_paren(text, pos);
    std::string part = text.substr(pos, close - pos);
    pos = close < text.size() ? close + 1 : text.size();
    visit(part, prefix.empty() ? "1" : prefix, parent, alternative);
}

void add_text_part(const std::string& part, const std::string& section, const std::optional<std::string>& alternative,
                   std::vector<TextPart>& out) {
    size_t p = 0;
    std::string f[7];
    bool list[7];
    for (int i = 0; i < 7; ++i)
        if (!read_structure_token(part, p, f[i], list[i])) return;
    if (list[0] || list[1]) return;
    std::string type = lower_copy(f[0]), subtype = lower_copy(f[1]);
    if (type != "text" || (subtype != "plain" && subtype != "html")) return;
    std::string lower = lower_copy(part);
    if (has_word(lower, "\"attachment\"")) return;
    TextPart tp;
    tp.named = has_word(lower, "\"filename\"") || has_word(lower, "\"name\"");
    tp.section = section;
    tp.encoding = lower_copy(f[5]);
    if (list[2]) {
        size_t q = 1;
        std::string name, value;
        while (read_imap_string(f[2], q, name) && read_imap_string(f[2], q, value)) {
            if (lower_copy(name) == "charset") {
                tp.charset = value;
                break;
            }
        }
    }
    tp.size = leading_number(f[6], 0, INT64_MAX / 10);
    tp.html = subtype == "html";
    tp.alternative = alternative;
    out.push_back(std::move(tp));
}

// The n-th double-quoted run of the part (no escapes), as the server's leading type fields are.
std::string quoted_run(const std::string& part, int index) {
    size_t p = 0;
    for (int i = 0;; ++i) {
        size_t a = part.find('"', p);
        if (a == std::string::npos) return {};
        size_t b = part.find('"', a + 1);
        if (b == std::string::npos) return {};
        if (i == index) return part.substr(a + 1, b - a - 1);
        p = b + 1;
    }
}

std::string percent_decode(const std::string& v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '%' && i + 2 < v.size() && is_hex_digit(v[i + 1]) && is_hex_digit(v[i + 2])) {
            out += static_cast<char>(std::stoi(v.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += v[i];
        }
    }
    return out;
}

// An RFC 2231 extended value, charset'language'percent-encoded bytes, as UTF-8.
std::string extended_value(const std::string& v) {
    size_t q1 = v.find('\'');
    size_t q2 = q1 == std::string::npos ? std::string::npos : v.find('\'', q1 + 1);
    if (q2 == std::string::npos) return ensure_utf8(percent_decode(v));
    return to_utf8_from_charset(v.substr(0, q1), percent_decode(v.substr(q2 + 1)));
}

// Every string of the part text (quoted or literal, at any depth) in order; NIL counts as an empty
// string, so a name and its value stay paired.
std::vector<std::string> part_strings(const std::string& part) {
    std::vector<std::string> out;
    for (size_t p = 0; p < part.size();) {
        char c = part[p];
        if (c == '"' || c == '{') {
            std::string v;
            size_t q = p;
            if (read_imap_string(part, q, v)) {
                out.push_back(std::move(v));
                p = q;
                continue;
            }
        } else if (is_nil_at(part, p) && (p == 0 || !is_alnum(part[p - 1]))) {
            out.emplace_back();
            p += 3;
            continue;
        }
        ++p;
    }
    return out;
}

// The file name parameter `base` ("filename" or "name") of a part: the RFC 2231 forms first
// ("base*", then the continuations "base*0", "base*1*", ...), then the plain one with RFC 2047
// words decoded. Empty when the part has none.
std::string file_name_param(const std::vector<std::string>& strings, const std::string& base) {
    std::string plain, extended;
    std::vector<std::pair<std::string, bool>> pieces;  // index -> value, encoded
    bool have_extended = false;
    for (size_t i = 0; i + 1 < strings.size(); ++i) {
        std::string name = lower_copy(strings[i]);
        if (name.compare(0, base.size(), base) != 0) continue;
        std::string rest = name.substr(base.size());
        const std::string& value = strings[i + 1];
        if (rest.empty()) {
            if (plain.empty()) plain = value;
        } else if (rest == "*") {
            if (!have_extended) extended = value, have_extended = true;
        } else if (rest[0] == '*' && rest.size() > 1) {
            bool encoded = rest.back() == '*';
            std::string digits = rest.substr(1, rest.size() - 1 - (encoded ? 1 : 0));
            if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
            size_t n = static_cast<size_t>(std::stoi(digits));
            if (pieces.size() <= n) pieces.resize(n + 1);
            if (pieces[n].first.empty()) pieces[n] = {value, encoded};
        } else {
            continue;
        }
        ++i;  // the value is no name of its own
    }
    if (have_extended && !extended.empty()) return extended_value(extended);
    if (!pieces.empty() && !pieces[0].first.empty()) {
        std::string charset, bytes;
        for (size_t n = 0; n < pieces.size() && !pieces[n].first.empty(); ++n) {
            std::string v = pieces[n].first;
            if (pieces[n].second) {
                if (n == 0) {
                    size_t q1 = v.find('\''), q2 = q1 == std::string::npos ? q1 : v.find('\'', q1 + 1);
                    if (q2 != std::string::npos) {
                        charset = v.substr(0, q1);
                        v = v.substr(q2 + 1);
                    }
                }
                bytes += percent_decode(v);
            } else {
                bytes += v;
            }
        }
        return to_utf8_from_charset(charset, bytes);
    }
    return decode_encoded_words(plain);
}

// The subject of a message/rfc822 part's envelope, decoded; empty when unreadable.
std::string envelope_subject(const std::string& part) {
    size_t p = 0;
    std::string v;
    bool list = false;
    for (int i = 0; i < 7; ++i)
        if (!read_structure_token(part, p, v, list)) return {};
    if (!read_structure_token(part, p, v, list) || !list) return {};
    size_t q = 1;
    std::string date, subject;
    bool l2 = false;
    if (!read_structure_token(v, q, date, l2) || !read_structure_token(v, q, subject, l2) || l2) return {};
    return decode_encoded_words(subject);
}

// `seen`: the sections of the text parts a reader has through the shown text.
void add_attachment(const std::string& whole, const std::string& section, const std::string& parent,
                    const std::unordered_set<std::string>& seen, std::vector<Attachment>& out) {
    Attachment a;
    a.section = section;
    // the seven basic fields: type, subtype, parameters, id, description, encoding, size
    std::string f[7];
    bool list[7] = {};
    size_t p = 0;
    bool fields = true;
    for (int i = 0; i < 7 && fields; ++i) fields = read_structure_token(whole, p, f[i], list[i]);
    fields = fields && !list[0] && !list[1] && !list[5] && !list[6];
    std::string type_word = fields ? f[0] : quoted_run(whole, 0), subtype_word = fields ? f[1] : quoted_run(whole, 1);
    a.type = lower_copy(type_word + "/" + subtype_word);
    const bool message = a.type == "message/rfc822";
    const std::string part = message ? own_fields_of_message(whole) : whole;
    const std::string lower = lower_copy(part);

    std::vector<std::string> strings = part_strings(part);
    std::string name = file_name_param(strings, "filename");
    if (name.empty()) name = file_name_param(strings, "name");
    bool disposition = has_word(lower, "\"attachment\"");
    auto begins = [&](const char* w) { return a.type.rfind(w, 0) == 0; };
    // Every part is reachable: what is not the letter's text (the shown unnamed inline text/plain or
    // text/html, or another form of it) nor a picture of its HTML page is listed, later inline texts,
    // forwarded letters, reports and notices (message/*), other text kinds, sounds and unnamed files
    // included. Only multipart/related ties a picture to the page.
    bool picture_of_page = begins("image/") && parent == "related";
    bool shown_text =
        (a.type == "text/plain" || a.type == "text/html") && !disposition && name.empty() && seen.count(section);
    bool listed = !shown_text && (!picture_of_page || disposition) && !begins("multipart/") && a.type != "/" &&
                  a.type != "text/" && !type_word.empty() && !subtype_word.empty();
    if (!listed) return;
    if (name.empty() && message) {
        std::string subject = envelope_subject(whole);
        name = (subject.empty() ? std::string("attachment") : subject) + ".eml";
    }
    // Reports and other text kinds open as text; any other part is named after its type.
    if (name.empty() && (begins("text/") || begins("message/")))
        name = lower_copy(subtype_word) + (a.type == "message/partial" ? ".eml" : ".txt");
    if (name.empty()) name = "attachment." + lower_copy(subtype_word);

    if (fields) {
        a.encoding = lower_copy(f[5]);
        a.size = static_cast<int32_t>(leading_number(f[6], 0, INT32_MAX));
    } else {
        for (const char* word : {"\"base64\"", "\"quoted-printable\"", "\"7bit\"", "\"8bit\"", "\"binary\""}) {
            size_t at = lower.find(word);
            if (at == std::string::npos) continue;
            size_t q = at + std::char_traits<char>::length(word);
            while (q < part.size() && part[q] == ' ') ++q;
            if (q < part.size() && is_digit(part[q])) {
                a.size = static_cast<int32_t>(leading_number(part, q, INT32_MAX));
                break;
            }
        }
        a.encoding = has_word(lower, "\"base64\"") ? "base64" : has_word(lower, "\"quoted-printable\"") ? "quoted-printable" : "";
    }
    for (char& c : name)
        if (c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
            c = '_';
    a.name = std::move(name);
    out.push_back(std::move(a));
}

// The Content-ID of a listed picture that an HTML page may show: an image outside
// multipart/related without an attachment disposition; "" for every other part.
std::string page_picture_id(const std::string& part, const std::string& parent) {
    std::string f[4];
    bool list[4] = {};
    size_t p = 0;
    for (int i = 0; i < 4; ++i)
        if (!read_structure_token(part, p, f[i], list[i])) return {};
    if (list[0] || list[3] || lower_copy(f[0]) != "image" || parent == "related") return {};
    if (has_word(lower_copy(part), "\"attachment\"")) return {};
    std::string id = trim_text(f[3]);
    if (id.size() >= 2 && id.front() == '<' && id.back() == '>') id = id.substr(1, id.size() - 2);
    return id;
}

}  // namespace

bool read_imap_string(const std::string& text, size_t& pos, std::string& value) {
    size_t p = pos;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    if (p >= text.size()) return false;
    if (is_nil_at(text, p)) {
        value.clear();
        pos = p + 3;
        return true;
    }
    if (text[p] == '"') {
        std::string v;
        for (size_t i = p + 1; i < text.size(); ++i) {
            if (text[i] == '\\' && i + 1 < text.size()) {
                v += text[++i];
            } else if (text[i] == '"') {
                value = std::move(v);
                pos = i + 1;
                return true;
            } else {
                v += text[i];
            }
        }
        return false;
    }
    size_t count, after;
    if (literal_head(text, p, count, after)) {
        if (after < text.size() && text[after] == '\r') ++after;
        if (after < text.size() && text[after] == '\n') ++after;
        if (count > text.size() - after) return false;
        value = text.substr(after, count);
        pos = after + count;
        return true;
    }
    return false;
}

bool read_structure_token(const std::string& text, size_t& pos, std::string& value, bool& is_list) {
    value.clear();
    is_list = false;
    skip_ws(text, pos);
    if (pos >= text.size() || text[pos] == ')') return false;
    if (text[pos] == '(') {
        size_t close = find_close_paren(text, pos + 1);
        if (close >= text.size()) return false;
        value = text.substr(pos, close + 1 - pos);
        is_list = true;
        pos = close + 1;
        return true;
    }
    if (text[pos] == '"' || text[pos] == '{') return read_imap_string(text, pos, value);
    size_t b = pos;
    while (pos < text.size() && text[pos] != ' ' && text[pos] != ')' && text[pos] != '(' && text[pos] != '\r' &&
           text[pos] != '\n')
        ++pos;
    if (pos == b) return false;
    value = text.substr(b, pos - b);
    if (lower_copy(value) == "nil") value.clear();
    return true;
}

size_t find_close_paren(const std::string& text, size_t pos) {
    int depth = 1;
    for (size_t i = pos; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            size_t e = skip_quoted(text, i);
            if (e == std::string::npos) return text.size();
            i = e - 1;
        } else if (c == '{') {
            // A literal's bytes may hold anything, parentheses and quotes included.
            size_t count, after;
            if (literal_head(text, i, count, after) && after + 1 < text.size() && text[after] == '\r' &&
                text[after + 1] == '\n') {
                after += 2;
                if (count >= text.size() - after) return text.size();
                i = after + count - 1;
            }
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) return i;
        }
    }
    return text.size();
}

std::string find_param_value(const std::string& part, const std::string& name) {
    const std::string lower = lower_copy(part);
    std::string needle(1, '"');
    needle += lower_copy(name);
    needle += '"';
    size_t from = 0;
    while (true) {
        size_t at = lower.find(needle, from);
        if (at == std::string::npos) return {};
        size_t p = at + needle.size();
        std::string value;
        size_t q = p;
        while (q < part.size() && (part[q] == ' ' || part[q] == '\t')) ++q;
        if (q < part.size() && part[q] == '{' && read_imap_string(part, q, value)) {
            p = q;
        } else {
            size_t open = part.find('"', p);
            if (open == std::string::npos) return {};
            p = open;
            if (!read_imap_string(part, p, value)) return {};
        }
        if (!value.empty()) return value;
        from = p;
    }
}

void collect_attachments(const std::string& text, size_t& pos, const std::string& prefix,
                         std::vector<Attachment>& out) {
    std::vector<TextPart> texts;
    size_t again = pos;
    collect_text_parts(text, again, prefix, texts);
    const ShownText shown = choose_shown_text(texts);
    std::unordered_set<std::string> seen;
    for (const TextPart& t : texts)
        if (seen_in_shown_text(t, shown)) seen.insert(t.section);
    int depth = prefix.empty() ? 0 : 1 + static_cast<int>(std::count(prefix.begin(), prefix.end(), '.'));
    walk_body(text, pos, prefix, depth, "", std::nullopt,
              [&](const std::string& part, const std::string& section, const std::string& parent,
                  const std::optional<std::string>&) { add_attachment(part, section, parent, seen, out); });
}

void collect_page_picture_ids(const std::string& text, size_t pos,
                              std::vector<std::pair<std::string, std::string>>& out) {
    walk_body(text, pos, "", 0, "", std::nullopt,
              [&](const std::string& part, const std::string& section, const std::string& parent,
                  const std::optional<std::string>&) {
                  std::string id = page_picture_id(part, parent);
                  if (!id.empty()) out.emplace_back(section, id);
              });
}

void collect_text_parts(const std::string& text, size_t& pos, const std::string& prefix, std::vector<TextPart>& out) {
    int depth = prefix.empty() ? 0 : 1 + static_cast<int>(std::count(prefix.begin(), prefix.end(), '.'));
    walk_body(text, pos, prefix, depth, "", std::nullopt,
              [&](const std::string& part, const std::string& section, const std::string&,
                  const std::optional<std::string>& alternative) { add_text_part(part, section, alternative, out); });
}

ShownText choose_shown_text(const std::vector<TextPart>& parts) {
    // The first part of each kind that holds anything, so an empty first part does not hide the next.
    // Named text parts are listed as files too; they are shown only when the letter has no other text.
    ShownText shown;
    const bool only_named = std::all_of(parts.begin(), parts.end(), [](const TextPart& p) { return p.named; });
    for (const TextPart& p : parts) {
        if (p.named && !only_named) continue;
        const TextPart*& slot = p.html ? shown.html : shown.plain;
        if (only_named) {
            if (!shown.html && !shown.plain) slot = &p;
            continue;
        }
        if (!slot || (slot->size == 0 && p.size > 0)) slot = &p;
    }
    return shown;
}

bool seen_in_shown_text(const TextPart& part, const ShownText& shown) {
    const TextPart* face = shown.html ? shown.html : shown.plain;
    if (!face || part.section == face->section || part.size == 0) return true;
    if (!part.alternative) return false;
    // the alternative holds the shown part too
    const std::string& group = *part.alternative;
    return group.empty() || face->section.starts_with(group + ".");
}
