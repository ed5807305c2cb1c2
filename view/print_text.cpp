/*
 * Prepares a letter for printing without the view, in three separate steps: html_to_text reduces
 * markup to text, wrap_print_lines cuts that text into lines by the page's width, and
 * place_print_lines gives each line a page and a height. The last two know nothing of the printer:
 * widths come from the measure passed in, and the placing needs only the number of lines.
 */
#include "view/print_text.h"

#include "view/page_text.h"

#include <utility>

namespace {

// Removes each block from `opening` to the end of the first `closing` after it (or to the end).
void drop_tag_blocks(std::string& text, std::string& shadow, std::string_view opening, std::string_view closing) {
    size_t pos = 0;
    while ((pos = shadow.find(opening, pos)) != std::string::npos) {
        size_t end = shadow.find(closing, pos);
        end = end == std::string::npos ? shadow.size() : end + closing.size();
        // `shadow` is the lower-cased twin of `text`; each edit is made to both, or the offsets
        // found in one would no longer fit the other.
        text.erase(pos, end - pos);
        shadow.erase(pos, end - pos);
    }
}

// Every tag that begins with `marker`, up to its ">", becomes one LF.
void break_at_markers(std::string& text, std::string& shadow, std::string_view marker) {
    size_t pos = 0;
    while ((pos = shadow.find(marker, pos)) != std::string::npos) {
        size_t end = shadow.find('>', pos);
        end = end == std::string::npos ? shadow.size() : end + 1;
        text.replace(pos, end - pos, "\n");
        shadow.replace(pos, end - pos, "\n");
        ++pos;
    }
}

std::string decode_entities(std::string_view text) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&nbsp;", ' '}, {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        bool decoded = false;
        if (text[i] == '&') {
            for (const auto& [entity, c] : kEntities) {
                if (text.substr(i, entity.size()) == entity) {
                    out += c;
                    i += entity.size();
                    decoded = true;
                    break;
                }
            }
        }
        if (!decoded) out += text[i++];
    }
    return out;
}

}  // namespace

std::string html_to_text(std::string_view input) {
    if (!looks_like_html(input)) return std::string(input);
    std::string text(input);
    std::string shadow = ascii_lower(text);
    // Script and style contents would outlive the removal of tags, so they go first. Entities are
    // decoded last, so that "&lt;b&gt;" ends as a visible "<b>" and is not taken for a tag.
    drop_tag_blocks(text, shadow, "<script", "</script>");
    drop_tag_blocks(text, shadow, "<style", "</style>");
    for (std::string_view marker : {"<br", "</p", "</div", "</tr", "</li", "</h1", "</h2", "</h3"})
        break_at_markers(text, shadow, marker);
    std::string bare;
    bool in_tag = false;
    for (char c : text) {
        if (in_tag) {
            if (c == '>') in_tag = false;
        } else if (c == '<') {
            in_tag = true;
        } else if (c != '>') {
            bare += c;
        }
    }
    return decode_entities(bare);
}

std::vector<std::wstring> wrap_print_lines(std::wstring_view t, int usable_width, const MeasureText& measure) {
    std::vector<std::wstring> lines;
    const size_t n = t.size();
    size_t pos = 0;
    while (pos < n) {
        if (t[pos] == L'\r') {
            ++pos;
            continue;
        }
        const size_t start = pos;
        size_t end = std::wstring_view::npos, after_blank = std::wstring_view::npos;
        size_t i = start;
        for (; i < n && t[i] != L'\n' && t[i] != L'\r'; ++i) {
            if (measure(t.substr(start, i - start + 1)) > usable_width) {
                // With one unit a character and a width of 5, "abc def" passes the limit at "e"
                // and gives "abc " and "def"; "abcdefg" has no blank and gives "abcde" and "fg".
                // The first character is taken even when too wide, or `pos` would never move.
                end = after_blank != std::wstring_view::npos ? after_blank : (i == start ? i + 1 : i);
                break;
            }
            if (t[i] == L' ') after_blank = i + 1;
        }
        if (end == std::wstring_view::npos) end = i;
        lines.emplace_back(t.substr(start, end - start));
        pos = end;
        if (pos < n) {
            // One blank at the break is swallowed, so that the next line does not begin with it.
            if (t[pos] == L'\n' || t[pos] == L' ') {
                ++pos;
            } else if (t[pos] == L'\r') {
                ++pos;
                if (pos < n && t[pos] == L'\n') ++pos;
            }
        }
    }
    return lines;
}

// With `top` 300, `bottom` 1000 and a height of 200, lines go to 300, 500 and 700; the fourth
// would reach 1100 and opens the next page at 300.
std::vector<PlacedLine> place_print_lines(size_t line_count, int top, int bottom, int line_height) {
    std::vector<PlacedLine> placed;
    placed.reserve(line_count);
    int page = 0, y = top;
    for (size_t i = 0; i < line_count; ++i) {
        // A page always takes its first line, however tall.
        if (y + line_height > bottom && y != top) {
            ++page;
            y = top;
        }
        placed.push_back({page, y});
        y += line_height;
    }
    return placed;
}
