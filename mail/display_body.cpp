#include "mail/display_body.h"

#include "core/text_helpers.h"
#include "core/charset.h"
#include "mail/header_decode.h"

#include <vector>

namespace {

constexpr size_t kMaxSection = 800000;
constexpr size_t kSniffBytes = 400;

std::string lower_prefix(std::string_view text, size_t n) {
    return lower_copy(std::string(text.substr(0, n)));
}

bool has(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

// Only the Base64 alphabet and "=" survive: MIME bodies are broken into lines.
std::string base64_body(std::string_view body) {
    std::string clean;
    clean.reserve(body.size());
    for (char c : body)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
            c == '=')
            clean += c;
    return base64_decode(clean);
}

std::string qp_if_marked(std::string text) {
    return looks_quoted_printable(text) ? decode_quoted_printable(text) : text;
}

}  // namespace

bool sniff_html(std::string_view text) {
    std::string head = lower_prefix(text, kSniffBytes);
    for (const char* tag : {"<html", "<!doctype", "<div", "<table", "<img", "<style"})
        if (has(head, tag)) return true;
    return false;
}

std::string wrap_html_document(std::string_view text) {
    std::string t = trim_text(text);
    std::string head = lower_prefix(t, kSniffBytes);
    if (has(head, "<html") || has(head, "<!doctype")) return t;
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>" + t + "</body></html>";
}

namespace {

constexpr int kMaxNesting = 16;

bool is_field_byte(char c) { return c > 32 && c < 127 && c != ':'; }

// Lines of a text, each without its line end; `next` is where the following line starts.
bool next_line(std::string_view t, size_t& pos, std::string_view& line) {
    if (pos >= t.size()) return false;
    size_t lf = t.find('\n', pos);
    size_t end = lf == std::string_view::npos ? t.size() : lf;
    line = t.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = lf == std::string_view::npos ? t.size() : lf + 1;
    return true;
}

bool is_header_line(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && is_field_byte(line[i])) ++i;
    return i > 0 && i < line.size() && line[i] == ':';
}

bool is_mime_field(std::string_view line) {
    std::string head = lower_copy(std::string(line.substr(0, 13)));
    for (const char* f : {"content-", "mime-version:", "from:", "to:", "subject:", "date:", "received:", "message-id:",
                          "return-path:"})
        if (head.compare(0, std::char_traits<char>::length(f), f) == 0) return true;
    return false;
}

// Splits an entity into its header block and body when it begins with one: header lines up to an
// empty line, at least one of them a MIME or message field. False for text that is all body.
bool split_entity(std::string_view t, std::string_view& headers, std::string_view& body) {
    size_t pos = 0;
    std::string_view line;
    bool first = true, known = false;
    while (next_line(t, pos, line)) {
        if (line.empty()) {
            if (first || !known) return false;
            headers = t.substr(0, pos);
            body = t.substr(pos);
            return true;
        }
        bool continuation = line[0] == ' ' || line[0] == '\t';
        if (first ? !is_header_line(line) : !(continuation || is_header_line(line))) return false;
        known = known || (!continuation && is_mime_field(line));
        first = false;
    }
    return false;
}

// A parameter of a Content-Type value (`name` lower case), quotes removed; empty when absent.
std::string content_param(const std::string& value, const char* name) {
    std::string lower = lower_copy(value);
    std::string key = std::string(name) + "=";
    for (size_t at = lower.find(key); at != std::string::npos; at = lower.find(key, at + 1)) {
        if (at > 0 && lower[at - 1] != ';' && lower[at - 1] != ' ' && lower[at - 1] != '\t') continue;
        size_t p = at + key.size();
        if (p < value.size() && value[p] == '"') {
            size_t e = value.find('"', p + 1);
            return value.substr(p + 1, e == std::string::npos ? std::string::npos : e - p - 1);
        }
        size_t e = value.find_first_of("; \t", p);
        return value.substr(p, e == std::string::npos ? std::string::npos : e - p);
    }
    return {};
}

// The boundary of a body whose header is not at hand (a TEXT section): the first line "--X" that
// is followed by a MIME header line. A signature "-- " or "---------- Forwarded message" is none.
std::string detect_boundary(std::string_view body) {
    size_t pos = 0;
    std::string_view line;
    while (next_line(body, pos, line)) {
        if (line.size() < 3 || line.size() > 72 || line.compare(0, 2, "--") != 0) continue;
        std::string_view token = line.substr(2);
        if (token.find_first_of(" \t") != std::string_view::npos) continue;
        size_t after = pos;
        std::string_view following;
        if (next_line(body, after, following) && is_header_line(following) &&
            lower_copy(std::string(following.substr(0, 8))) == "content-")
            return std::string(token);
    }
    return {};
}

// The parts between the delimiter lines "--boundary" of a multipart body; the line break before a
// delimiter belongs to it. Preamble and epilogue are dropped; a body that never closes ends the
// last part at the end of the text.
std::vector<std::string_view> split_parts(std::string_view body, const std::string& boundary) {
    std::vector<std::string_view> parts;
    const std::string dash = "--" + boundary;
    size_t pos = 0, part_start = std::string_view::npos;
    while (pos < body.size()) {
        size_t line_start = pos;
        std::string_view line;
        next_line(body, pos, line);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        bool open = line == dash, close = line.size() == dash.size() + 2 && line.compare(0, dash.size(), dash) == 0 &&
                                           line.substr(dash.size()) == "--";
        if (!open && !close) continue;
        if (part_start != std::string_view::npos) {
            size_t end = line_start;
            if (end > part_start && body[end - 1] == '\n') --end;
            if (end > part_start && body[end - 1] == '\r') --end;
            parts.push_back(body.substr(part_start, end - part_start));
        }
        if (close) return parts;
        part_start = pos;
    }
    if (part_start != std::string_view::npos && part_start < body.size()) parts.push_back(body.substr(part_start));
    return parts;
}

struct Found {
    std::string html, plain, raw;
    bool mime = false;  // headers or parts were seen: the section is MIME, not bare text
    bool have_raw = false;
};

void take_leaf(std::string_view headers, std::string_view body, Found& f) {
    std::string type = header_value(headers, "Content-Type");
    std::string ltype = lower_copy(type);
    std::string disposition = lower_copy(header_value(headers, "Content-Disposition"));
    if (disposition.compare(0, 10, "attachment") == 0) return;
    bool is_html = ltype.compare(0, 9, "text/html") == 0;
    bool is_plain = ltype.empty() || ltype.compare(0, 10, "text/plain") == 0;
    if (!is_html && !is_plain) return;
    std::string& slot = is_html ? f.html : f.plain;
    if (slot.find_first_not_of(" \t\r\n") != std::string::npos) return;
    std::string encoding = lower_copy(header_value(headers, "Content-Transfer-Encoding"));
    std::string bytes = has(encoding, "base64")             ? base64_body(body)
                        : has(encoding, "quoted-printable") ? decode_quoted_printable(body)
                        : encoding.empty()                  ? qp_if_marked(std::string(body))
                                                            : std::string(body);
    slot = to_utf8_from_charset(content_param(type, "charset"), bytes);
}

void walk_entity(std::string_view text, int depth, Found& f) {
    std::string_view headers, body;
    bool has_headers = split_entity(text, headers, body);
    if (!has_headers) body = text;
    std::string type = has_headers ? header_value(headers, "Content-Type") : std::string();
    std::string boundary;
    if (lower_copy(type).compare(0, 10, "multipart/") == 0) boundary = content_param(type, "boundary");
    if (boundary.empty() && (!has_headers || lower_copy(type).compare(0, 10, "multipart/") == 0))
        boundary = detect_boundary(body);
    if (!boundary.empty() && depth < kMaxNesting) {
        f.mime = true;
        for (std::string_view part : split_parts(body, boundary)) walk_entity(part, depth + 1, f);
        return;
    }
    if (has_headers) {
        f.mime = true;
        take_leaf(headers, body, f);
    } else if (!f.have_raw) {
        f.raw = std::string(body);
        f.have_raw = true;
    }
}

}  // namespace

std::string extract_display_body(std::string text) {
    if (text.size() > kMaxSection) text.resize(kMaxSection);
    Found f;
    walk_entity(text, 0, f);
    std::string html = trim_text(f.html), plain = trim_text(f.plain);
    if (!html.empty()) {
        std::string out = wrap_html_document(html);
        if (!plain.empty() && !has(out, "Paid ")) {
            size_t paid = plain.size() > 4 ? plain.find("Paid ") : std::string::npos;
            if (paid != std::string::npos) out += "\r\n" + plain.substr(paid);
        }
        return out;
    }
    if (!plain.empty()) return plain;
    // a MIME section without a text part has no text to show: never its files' bytes or source
    if (f.mime) return {};
    std::string t = trim_text(f.raw);
    return sniff_html(t) ? wrap_html_document(t) : t;
}
