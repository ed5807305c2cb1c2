#include "mail/body_fetch.h"

#include "core/text_helpers.h"
#include "mail/charset.h"
#include "mail/header_decode.h"

namespace {

const long long partial_limit = 1500000;

}  // namespace

std::string body_fetch_item(const TextPart& part) {
    std::string item = "BODY.PEEK[" + part.section + "]";
    if (part.size > partial_limit) item += "<0." + std::to_string(partial_limit) + ">";
    return item;
}

std::vector<BodyItem> parse_body_items(const std::string& reply) {
    std::vector<BodyItem> items;
    std::string lower = lower_copy(reply);
    size_t pos = 0;
    while (true) {
        size_t open = lower.find("body[", pos);
        if (open == std::string::npos) break;
        size_t close = lower.find(']', open + 5);
        if (close == std::string::npos) break;
        BodyItem item;
        item.section = lower.substr(open + 5, close - open - 5);
        size_t at = close + 1;
        if (at < reply.size() && reply[at] == '<') {
            size_t end = reply.find('>', at);
            if (end == std::string::npos) break;
            at = end + 1;
        }
        if (!read_imap_string(reply, at, item.content)) break;
        items.push_back(std::move(item));
        pos = at;
    }
    return items;
}

std::string fetch_item_body(const std::string& reply) {
    if (reply.size() < 5) return {};
    std::string lower = lower_copy(reply);
    size_t open = lower.find("body[");
    if (open == std::string::npos) return {};
    size_t close = lower.find(']', open + 5);
    if (close == std::string::npos) return {};
    size_t at = close + 1;
    std::string content;
    if (!read_imap_string(reply, at, content)) return {};
    return content;
}

std::string sniff_html_charset(const std::string& html) {
    std::string head = lower_copy(html.substr(0, 4000));
    if (head.size() < 8) return {};
    size_t at = head.find("charset=");
    if (at == std::string::npos) return {};
    at += 8;
    while (at < head.size() && (head[at] == '"' || head[at] == '\'' || head[at] == ' ')) ++at;
    size_t end = at;
    while (end < head.size()) {
        char c = head[end];
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) break;
        ++end;
    }
    return head.substr(at, end - at);
}

std::string decode_text_part(const std::string& content, const TextPart& part) {
    std::string bytes;
    if (part.encoding == "base64") {
        std::string kept;
        for (char c : content) {
            bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                      c == '/' || c == '=';
            if (ok) kept += c;
        }
        bytes = base64_decode(kept);
    } else if (part.encoding == "quoted-printable") {
        bytes = decode_quoted_printable(content);
    } else {
        bytes = content;
    }
    std::string charset = part.charset;
    if (part.html && charset_code_page(charset) == 0 && !bytes.empty() && !is_valid_utf8(bytes))
        charset = sniff_html_charset(bytes);
    return to_utf8_from_charset(charset, bytes);
}

bool text_looks_complete(const std::string& text) {
    if (text.size() < 8) return false;
    std::string head = lower_copy(text.substr(0, 8000));
    if (head.find("<html") == std::string::npos && head.find("<!doctype") == std::string::npos) return true;
    for (const char* end : {"</html>", "</HTML>", "</body>", "</BODY>"})
        if (text.find(end) != std::string::npos) return true;
    return false;
}
