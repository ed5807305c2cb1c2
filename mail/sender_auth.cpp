/*
 * Decides whether the mailbox's server vouched for the domain in a letter's From line. The header
 * value is cut into pieces with comments and quote marks removed, each piece is split into words,
 * and the words become a method, its result and its properties. dmarc_passes_for then looks among
 * these for a DMARC pass naming the sender's domain. Anything missing or malformed counts as not
 * vouched for.
 */
#include "mail/sender_auth.h"

#include "core/text_helpers.h"
#include "mail/mail_settings.h"

namespace {

// `needle` is lower case.
bool contains_nocase(const std::string& text, std::string_view needle) {
    if (needle.size() > text.size()) return false;
    for (size_t i = 0; i + needle.size() <= text.size(); ++i)
        if (starts_with_nocase(std::string_view(text).substr(i), needle)) return true;
    return false;
}

// The header without comments, split at the semicolons outside quotes.
std::vector<std::string> result_pieces(const std::string& value) {
    // Starts with one empty piece so that back() is valid from the first character. "mx.a;
    // dmarc=pass (p=none; x) header.from=a.com" gives two pieces, as the semicolon inside the
    // comment does not split.
    std::vector<std::string> pieces(1);
    int depth = 0;
    bool quoted = false;
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (quoted) {
            // An escaped character is taken literally, so \" does not end the quoted text.
            if (c == '\\' && i + 1 < value.size()) {
                pieces.back() += value[++i];
                continue;
            }
            if (c == '"') quoted = false;
            else pieces.back() += c;
            continue;
        }
        // Comments nest, so only the parenthesis that closes the outermost one ends the skipping;
        // an escaped parenthesis is not counted. A comment left open swallows the rest of the
        // header.
        if (depth > 0) {
            if (c == '\\') ++i;
            else if (c == '(') ++depth;
            else if (c == ')') --depth;
            continue;
        }
        if (c == '(') {
            ++depth;
            // The space keeps the words on either side of a comment from running together.
            pieces.back() += ' ';
        } else if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            pieces.emplace_back();
        } else {
            // Line folding leaves tabs and line ends in a header; words() splits at spaces only,
            // so they are turned into spaces here.
            pieces.back() += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
        }
    }
    return pieces;
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t start = text.find_first_not_of(' ', pos);
        if (start == std::string::npos) break;
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        pos = end;
    }
    return out;
}

}  // namespace

std::vector<AuthResult> read_auth_results(const std::string& header_value) {
    std::vector<AuthResult> out;
    std::vector<std::string> pieces = result_pieces(header_value);
    for (size_t i = 1; i < pieces.size(); ++i) {  // the first piece is the server id
        std::vector<std::string> w = words(pieces[i]);
        if (w.empty()) continue;
        size_t eq = w[0].find('=');
        // Both sides of the '=' must be there; a bare "none", which a server writes when it
        // checked nothing, yields no result.
        if (eq == std::string::npos || eq == 0 || eq + 1 == w[0].size()) continue;
        AuthResult r;
        r.method = lower_copy(w[0].substr(0, eq));
        // "dmarc/1" becomes "dmarc"; without a slash find gives npos and substr keeps the whole
        // name.
        r.method = r.method.substr(0, r.method.find('/'));
        r.result = lower_copy(w[0].substr(eq + 1));
        for (size_t k = 1; k < w.size(); ++k) {
            size_t e = w[k].find('=');
            if (e == std::string::npos || e == 0) continue;  // "reason" words and the like
            r.properties.emplace_back(lower_copy(w[k].substr(0, e)), w[k].substr(e + 1));
        }
        out.push_back(std::move(r));
    }
    return out;
}

bool dmarc_passes_for(const std::string& header_value, const std::string& from) {
    // Without a quote nothing can join two pieces into one word, so a header that never says "dmarc"
    // has no such result: most letters are answered here without parsing.
    if (header_value.find('"') == std::string::npos && !contains_nocase(header_value, "dmarc")) return false;
    std::string address = bare_address(from);
    size_t at = address.rfind('@');
    if (at == std::string::npos || at + 1 == address.size()) return false;
    std::string domain = lower_copy(address.substr(at + 1));
    for (const AuthResult& r : read_auth_results(header_value)) {
        if (r.method != "dmarc" || r.result != "pass") continue;
        for (const auto& [name, value] : r.properties)
            if (name == "header.from" && lower_copy(value) == domain) return true;
    }
    return false;
}

bool sender_authenticated(const Letter& letter) { return dmarc_passes_for(letter.auth, letter.from); }
