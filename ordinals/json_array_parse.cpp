/*
 * Finds where the elements of an array begin and end in one pass, tracking only nesting depth and
 * whether it is inside a string. Bracket kinds are not matched: "[{],1]" is cut into "{]" and "1",
 * and the parse of the first piece refuses it.
 */
#include "ordinals/json_array_parse.h"

namespace {

bool json_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

bool cut_json_array(std::string_view text, std::vector<JsonPiece>& pieces) {
    pieces.clear();
    size_t i = 0;
    while (i < text.size() && json_blank(text[i])) ++i;
    if (i == text.size() || text[i] != '[') return false;
    size_t start = ++i, depth = 0;
    bool in_string = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // Steps over the escaped character, so \" does not close the string. A backslash at
            // the very end pushes i past the size, hence the >= after the loop.
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0) break;
            --depth;
        } else if (c == ',' && depth == 0) {
            // In [1,{"a":2}] this stores [1, 2), and the piece after the loop is [3, 10).
            pieces.push_back({start, i});
            start = i + 1;
        }
    }
    if (i >= text.size() || text[i] != ']') return false;
    for (size_t k = i + 1; k < text.size(); ++k)
        if (!json_blank(text[k])) return false;
    bool blank_tail = true;
    for (size_t k = start; k < i && blank_tail; ++k) blank_tail = json_blank(text[k]);
    // "[]" and "[ ]" hold no element; "[1,]" has an empty last one, which its parse refuses
    if (!(blank_tail && pieces.empty())) pieces.push_back({start, i});
    return true;
}
