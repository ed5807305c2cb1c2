#include "view/remote_content.h"

#include "mail/compose.h"
#include "view/page_text.h"
#include "view/view_settings.h"

#include <algorithm>

namespace {

// Removes [from, to) from the text and its lower-cased twin alike.
void cut_both(std::string& text, std::string& lower, size_t from, size_t to) {
    text.erase(from, to - from);
    lower.erase(from, to - from);
}

const std::string& run_token(int which) {
    static std::string tokens[2];
    if (tokens[which].empty()) tokens[which] = random_hex16() + random_hex16();
    return tokens[which];
}

constexpr std::string_view kCalendarSentence = "A calendar notice has been added.";

}  // namespace

void remove_tag_blocks(std::string& text, std::string_view opening, std::string_view closing) {
    std::string lower = ascii_lower(text);
    size_t pos = 0;
    while ((pos = lower.find(opening, pos)) != std::string::npos) {
        size_t close = lower.find(closing, pos);
        size_t end = close == std::string::npos ? lower.size() : close + closing.size();
        cut_both(text, lower, pos, end);
    }
}

bool remote_value_follows(std::string_view lower, size_t pos) {
    while (pos < lower.size() && (lower[pos] == ' ' || lower[pos] == '"' || lower[pos] == '\'' || lower[pos] == '='))
        ++pos;
    std::string_view rest = lower.substr(pos);
    return rest.starts_with("http:") || rest.starts_with("https:") || rest.starts_with("//");
}

bool has_remote_content(std::string_view lower) {
    for (std::string_view word : {"src", "srcset", "background", "poster", "url(", "@import"})
        for (size_t at = lower.find(word); at != std::string_view::npos; at = lower.find(word, at + 1))
            if (remote_value_follows(lower, at + word.size())) return true;
    for (size_t at = lower.find("<link"); at != std::string_view::npos; at = lower.find("<link", at + 1)) {
        size_t gt = lower.find('>', at);
        std::string_view tag = lower.substr(at, gt == std::string_view::npos ? std::string_view::npos : gt - at);
        if (tag.find("http") != std::string_view::npos || tag.find("//") != std::string_view::npos) return true;
    }
    return false;
}

std::string letter_key(const Letter& letter) {
    std::string key = letter.owner + "|" + letter.folder + "|" + letter.uid + "|" + letter.message_id;
    if (letter.uid.empty() && letter.message_id.empty()) key += "|" + letter.date + "|" + letter.subject;
    return key;
}

std::string pictures_address() { return "https://" + view_host_name + "/pictures/" + run_token(0); }
std::string calendar_address() { return "https://" + view_host_name + "/calendar/" + run_token(1); }

std::string add_calendar_anchors(std::string_view text) {
    const std::string anchor = " <a href=\"" + calendar_address() + "\">add to calendar</a>";
    std::string out;
    out.reserve(text.size() + anchor.size());
    // The anchor goes into text only: tags (their attribute values included) and style sheets are
    // copied as they are. Text given escaped holds no "<" at all.
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t lt = std::min(text.find('<', pos), text.size());
        // The text up to the next tag, with an anchor after each sentence that lacks one.
        for (size_t at = text.substr(pos, lt - pos).find(kCalendarSentence); at != std::string_view::npos;
             at = text.substr(pos, lt - pos).find(kCalendarSentence)) {
            const size_t after = pos + at + kCalendarSentence.size();
            out.append(text.substr(pos, after - pos));
            if (text.substr(after, anchor.size()) != anchor) out += anchor;
            pos = after;
        }
        out.append(text.substr(pos, lt - pos));
        if (lt == text.size()) break;
        // The tag, and a whole style element with its sheet (the cleaner writes tag names in lower
        // case).
        size_t end = std::min(text.find('>', lt), text.size() - 1) + 1;
        if (text.substr(lt, 6) == "<style") end = std::min(text.find("</style", end), text.size());
        out.append(text.substr(lt, end - lt));
        pos = end;
    }
    return out;
}
