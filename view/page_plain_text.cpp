/*
 * Turns an HTML page, or a page that frames a letter in a srcdoc attribute, into plain text of
 * limited length. letter_plain_text separates the frame's letter from the page around it,
 * unescapes it and sends both through page_text; without a frame the whole page takes that path
 * once. page_text makes a single forward pass, handing references to decode_reference and block
 * boundaries to break_line. It may overrun its budget slightly, and cut_for_box relies on that to
 * tell that text was lost, so the trimming must come last.
 */
#include "view/page_plain_text.h"

#include "core/text_helpers.h"
#include "mail/header_decode.h"
#include "view/page_text.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

// Elements whose start and end break the line, as a browser lays them out as blocks.
bool is_block_element(std::string_view name) {
    // Names are matched exactly and in lower case, so the caller lowers them first.
    static constexpr std::string_view kBlocks[] = {
        "address", "article", "aside", "blockquote", "body", "center", "dd",    "div",    "dl",
        "dt",      "fieldset", "figure", "footer",  "form", "h1",     "h2",    "h3",     "h4",
        "h5",      "h6",       "header", "hr",      "li",   "main",   "nav",   "ol",     "p",
        "pre",     "section",  "table",  "tbody",   "tfoot", "thead", "tr",    "ul"};
    return std::find(std::begin(kBlocks), std::end(kBlocks), name) != std::end(kBlocks);
}

// Zero, surrogates and values past 0x10FFFF become U+FFFD, so a bad reference still leaves a
// visible mark.
void append_utf8(std::string& out, uint32_t cp) {
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    std::wstring wide;
    // With a two-byte wchar_t a larger code point needs a surrogate pair: 0x1F600 less 0x10000 is
    // 0xF600, giving 0xD83D and 0xDE00.
    if (sizeof(wchar_t) == 2 && cp > 0xFFFF) {
        wide += static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
        wide += static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
        wide += static_cast<wchar_t>(cp);
    }
    out += to_utf8(wide);
}

// The character reference at text[i] ('&') written to `out`; the bytes it took, or 0 when none stands
// there (the '&' is then text).
size_t decode_reference(std::string_view text, size_t i, std::string& out) {
    // Case matters here: "auml" and "Auml" are different letters.
    static constexpr std::pair<std::string_view, uint32_t> kNamed[] = {
        {"amp", '&'},      {"lt", '<'},       {"gt", '>'},        {"quot", '"'},     {"apos", '\''},
        {"nbsp", ' '},     {"copy", 0xA9},    {"reg", 0xAE},      {"trade", 0x2122}, {"hellip", 0x2026},
        {"mdash", 0x2014}, {"ndash", 0x2013}, {"lsquo", 0x2018},  {"rsquo", 0x2019}, {"ldquo", 0x201C},
        {"rdquo", 0x201D}, {"bull", 0x2022},  {"middot", 0xB7},   {"euro", 0x20AC},  {"pound", 0xA3},
        {"yen", 0xA5},     {"cent", 0xA2},    {"sect", 0xA7},     {"deg", 0xB0},     {"plusmn", 0xB1},
        {"times", 0xD7},   {"divide", 0xF7},  {"laquo", 0xAB},    {"raquo", 0xBB},   {"shy", 0xAD},
        {"zwnj", 0x200C},  {"zwj", 0x200D},   {"thinsp", 0x2009}, {"ensp", 0x2002},  {"emsp", 0x2003},
        {"aacute", 0xE1},  {"agrave", 0xE0},  {"eacute", 0xE9},   {"egrave", 0xE8},  {"ecirc", 0xEA},
        {"iacute", 0xED},  {"oacute", 0xF3},  {"uacute", 0xFA},   {"ccedil", 0xE7},  {"ntilde", 0xF1},
        {"auml", 0xE4},    {"ouml", 0xF6},    {"uuml", 0xFC},     {"Auml", 0xC4},    {"Ouml", 0xD6},
        {"Uuml", 0xDC},    {"Eacute", 0xC9},  {"szlig", 0xDF},    {"iexcl", 0xA1},   {"iquest", 0xBF}};
    const size_t semicolon = text.find(';', i + 1);
    // The name may have at most 11 characters, so a bare '&' in a sentence isn't paired with a
    // distant semicolon.
    if (semicolon == std::string_view::npos || semicolon - i > 12) return 0;
    const std::string_view name = text.substr(i + 1, semicolon - i - 1);
    if (name.size() >= 2 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty()) return 0;
        uint32_t cp = 0;
        for (char c : digits) {
            int d = c >= '0' && c <= '9' ? c - '0'
                    : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                  : -1;
            if (d < 0) return 0;
            // Capping at 0x110000 keeps the next multiplication within 32 bits however many digits
            // follow, and the capped value is still out of range, so it ends as U+FFFD.
            cp = std::min<uint32_t>(cp * (hex ? 16 : 10) + static_cast<uint32_t>(d), 0x110000);
        }
        append_utf8(out, cp);
        return semicolon - i + 1;
    }
    for (const auto& [entity, cp] : kNamed)
        if (entity == name) {
            append_utf8(out, cp);
            return semicolon - i + 1;
        }
    return 0;
}

// Adjacent boundaries such as "</p><p>" give one break, and none opens the text. A br bypasses
// this, so repeated ones keep their blank lines.
void break_line(std::string& out) {
    if (!out.empty() && out.back() != '\n') out += '\n';
}

// The page's text, stopped once it passes `budget` bytes: references decoded, a line break where a
// block element starts or ends and at each br, other tags, comments, style, script and head content
// left out.
std::string page_text(std::string_view page, size_t budget) {
    // The view below points into this string, which must therefore outlive the loop.
    const std::string decoded = looks_quoted_printable(page) ? decode_quoted_printable(page) : std::string(page);
    const std::string_view text = decoded;
    // The one byte beyond the budget lets cut_for_box see that the text was longer.
    if (!looks_like_html(text)) return std::string(text.substr(0, budget + 1));
    std::string out, skipping;  // skipping: the element whose content is not shown, until its end tag
    size_t i = 0;
    while (i < text.size() && out.size() <= budget) {
        const char c = text[i];
        if (c == '<' && text.substr(i, 4) == "<!--") {
            const size_t end = text.find("-->", i + 4);
            i = end == std::string_view::npos ? text.size() : end + 3;
            continue;
        }
        if (c == '<') {
            const size_t end = text.find('>', i);
            const bool closing = i + 1 < text.size() && text[i + 1] == '/';
            size_t n = i + (closing ? 2 : 1), e = n;
            // Twelve characters are enough to tell the names compared below apart; the longest,
            // "blockquote", has ten.
            while (e < text.size() && e - n < 12 &&
                   ((text[e] >= 'a' && text[e] <= 'z') || (text[e] >= 'A' && text[e] <= 'Z') ||
                    (text[e] >= '0' && text[e] <= '9')))
                ++e;
            const std::string name = ascii_lower(text.substr(n, e - n));
            i = end == std::string_view::npos ? text.size() : end + 1;
            // Inside a skipped element every tag is swallowed except its own end tag; if that
            // never comes, the rest of the page is dropped.
            if (!skipping.empty()) {
                if (closing && name == skipping) skipping.clear();
                continue;
            }
            if (!closing && (name == "style" || name == "script" || name == "title"))
                skipping = name;
            else if (name == "br")
                out += '\n';
            else if (!closing && (name == "td" || name == "th"))
                out += out.empty() || out.back() == '\n' || out.back() == ' ' ? "" : " ";
            else if (is_block_element(name))
                break_line(out);
            continue;
        }
        if (!skipping.empty()) {
            ++i;
            continue;
        }
        if (c == '&') {
            const size_t used = decode_reference(text, i, out);
            if (used) {
                i += used;
                continue;
            }
        }
        // An '&' that starts no known reference also arrives here and is kept as written.
        out += c;
        ++i;
    }
    return out;
}

// The text within the box's limit, cut on a character boundary with the note at the cut.
std::string cut_for_box(std::string text) {
    if (text.size() <= kPlainTextLimit) return text;
    // If a three-byte character starts one byte before the limit, the byte at the limit is a
    // continuation byte; stepping back to the lead byte drops the character whole. The note is
    // added after the cut, so the result can exceed the limit by its length.
    size_t cut = kPlainTextLimit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    return text + kPlainTextCutNote;
}

}  // namespace

std::string page_to_plain_text(std::string_view page) { return cut_for_box(page_text(page, kPlainTextLimit)); }

// One pass removes exactly one level of escaping: "&amp;lt;" becomes "&lt;", which page_text later
// decodes to "<". Replacing repeatedly would turn the letter's literal text into tags.
std::string unescape_attribute(std::string_view text) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&quot;", '"'}, {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}};
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& [entity, c] : kEntities) {
                if (text.substr(i, entity.size()) == entity) {
                    out += c;
                    i += entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

std::string letter_plain_text(std::string_view page) {
    // The page escapes every quote of the letter's own text, so this is the frame's attribute.
    constexpr std::string_view kFrame = "srcdoc=\"";
    const size_t at = page.find(kFrame);
    if (at == std::string_view::npos) return page_to_plain_text(page);
    const size_t from = at + kFrame.size();
    // Without a closing quote the value runs to the end of the page, and the outer part keeps only
    // what precedes it.
    const size_t end = std::min(page.find('"', from), page.size());
    // Removing the value leaves the two ends of the frame's tag joined, as in <iframe ">, which
    // page_text drops as one tag.
    std::string outer(page.substr(0, at));
    outer.append(page.substr(end));
    std::string text = page_text(outer, kPlainTextLimit);
    break_line(text);
    // Each part has its own budget, so together they can reach about twice the limit; the single
    // cut afterwards trims the sum and adds at most one note.
    text += page_text(unescape_attribute(page.substr(from, end - from)), kPlainTextLimit);
    return cut_for_box(std::move(text));
}
