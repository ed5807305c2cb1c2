#include "view/page_plain_text.h"

#include "mail/header_decode.h"
#include "view/page_text.h"

#include <algorithm>
#include <utility>

std::string page_to_plain_text(std::string_view page) {
    const std::string text = looks_quoted_printable(page) ? decode_quoted_printable(page) : std::string(page);
    if (!looks_like_html(text)) return text.substr(0, kPlainTextLimit);
    std::string out;
    bool in_tag = false, skipping = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<') {
            in_tag = true;
            const std::string head = ascii_lower(std::string_view(text).substr(i, 8));
            if (head.starts_with("<style") || head.starts_with("<script")) skipping = true;
            if (head.starts_with("</style") || head.starts_with("</script")) skipping = false;
        } else if (c == '>') {
            in_tag = false;
            if (!skipping && !out.empty() && out.back() != '\n') out += '\n';
        } else if (!in_tag && !skipping) {
            out += c;
        }
        if (out.size() > kPlainTextLimit) break;  // nothing past the cut is kept
    }
    if (out.size() > kPlainTextLimit) out.resize(kPlainTextLimit);
    return out;
}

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
    const size_t end = std::min(page.find('"', from), page.size());
    std::string outer(page.substr(0, at));
    outer.append(page.substr(end));
    std::string text = page_to_plain_text(outer);
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += page_to_plain_text(unescape_attribute(page.substr(from, end - from)));
    if (text.size() > kPlainTextLimit) text.resize(kPlainTextLimit);
    return text;
}
