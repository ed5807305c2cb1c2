#include "mail/display_body.h"

#include "core/text_helpers.h"
#include "mail/header_decode.h"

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

std::string extract_display_body(std::string text) {
    if (text.size() > kMaxSection) text.resize(kMaxSection);
    const std::string lower = lower_copy(text);
    const std::string_view low(lower);
    const size_t npos = std::string::npos;
    if (low.size() <= 12 || !has(low, "content-type:")) {
        std::string t = trim_text(text);
        return sniff_html(t) ? wrap_html_document(t) : t;
    }

    std::string html, plain;
    size_t p = 0;
    while (low.size() - p >= 13) {
        size_t o = low.find("content-type:", p);
        if (o == npos) break;
        if (o != 0 && low[o - 1] != '\n') {
            p = o + 13;
            continue;
        }
        size_t eol = low.find('\n', o);
        std::string_view type_line = low.substr(o, eol == npos ? npos : eol - o);
        bool is_plain = has(type_line, "text/plain"), is_html = has(type_line, "text/html");
        size_t header_end = low.find("\r\n\r\n", o), body_start;
        if (header_end != npos) {
            body_start = header_end + 4;
        } else {
            header_end = low.find("\n\n", o);
            if (header_end == npos) break;
            body_start = header_end + 2;
        }
        size_t body_end = low.find("\r\n--", body_start);
        if (body_end == npos) body_end = low.find("\n--", body_start);
        if (body_end == npos) body_end = low.size();
        // A multipart header followed at once by its first boundary (no preamble) has an empty body;
        // the scan must not run on past the first part's own headers.
        if (!is_plain && !is_html && low.compare(body_start, 2, "--") == 0) body_end = body_start;
        p = body_end;
        // Decode only a part that fills an empty slot; the others are never used.
        bool wanted = (is_html && html.empty()) || (!is_html && is_plain && plain.empty());
        if (!wanted) continue;
        std::string_view body = std::string_view(text).substr(body_start, body_end - body_start);
        std::string encoding =
            lower_copy(header_value(std::string_view(text).substr(o, header_end - o), "Content-Transfer-Encoding"));
        std::string decoded = has(encoding, "base64")             ? base64_body(body)
                              : has(encoding, "quoted-printable") ? decode_quoted_printable(body)
                                                                  : std::string(body);
        if (is_html) html = std::move(decoded);
        else plain = std::move(decoded);
        if (!html.empty()) break;
    }

    if (!html.empty()) {
        std::string out = qp_if_marked(wrap_html_document(html));
        if (!plain.empty() && out.size() > 4 && !has(out, "Paid ")) {
            std::string t = qp_if_marked(trim_text(plain));
            size_t paid = t.size() > 4 ? t.find("Paid ") : npos;
            if (paid != npos) out += "\r\n" + t.substr(paid);
        }
        return out;
    }
    if (!plain.empty()) return qp_if_marked(trim_text(plain));
    std::string t = trim_text(text);
    return qp_if_marked(sniff_html(t) ? wrap_html_document(t) : t);
}
