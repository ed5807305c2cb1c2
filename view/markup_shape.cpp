#include "view/markup_shape.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool name_in(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_void(std::string_view name) {
    return name_in(name, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img",
                          "input", "keygen", "link", "meta", "param", "source", "track", "wbr"});
}

// Elements whose content is raw text up to their end tag.
bool holds_raw_text(std::string_view name) {
    return name_in(name, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"});
}

// Where the parser's scope checks stop.
bool is_scope_boundary(std::string_view name) {
    return name_in(name, {"html", "table", "td", "th", "caption", "marquee", "object", "applet", "template", "button",
                          "svg", "math"});
}

// The parser's special elements (simplified): an end tag of an ordinary element never closes past
// one of them.
bool is_special(std::string_view name) {
    return is_scope_boundary(name) ||
           name_in(name, {"address", "article", "aside", "blockquote", "body", "center", "colgroup", "dd", "details",
                          "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form", "frameset",
                          "h1", "h2", "h3", "h4", "h5", "h6", "head", "header", "hgroup", "li", "listing", "main",
                          "menu", "nav", "noscript", "ol", "p", "plaintext", "pre", "section", "select", "summary",
                          "tbody", "tfoot", "thead", "tr", "ul"});
}

// Elements that a start tag of the same name closes when one is open within reach.
bool closes_its_own_kind(std::string_view name) {
    return name_in(name, {"p", "li", "dd", "dt", "td", "th", "tr", "tbody", "thead", "tfoot", "option", "optgroup",
                          "rb", "rt", "rp", "rtc", "colgroup", "caption", "a", "nobr", "button"});
}

class OpenElements {
public:
    size_t depth() const { return stack_.size(); }

    void push(const std::string& name) {
        stack_.push_back(name);
        ++open_[name];
    }

    // Closes the nearest open `name` and everything above it, unless a blocker stands between;
    // returns the entries looked at.
    size_t close(const std::string& name, bool ordinary_end_tag) {
        auto it = open_.find(name);
        if (it == open_.end() || it->second == 0) return 1;
        size_t looked = 0;
        for (size_t i = stack_.size(); i-- > 0;) {
            ++looked;
            const std::string& here = stack_[i];
            if (here == name) {
                while (stack_.size() > i) {
                    --open_[stack_.back()];
                    stack_.pop_back();
                }
                return looked;
            }
            if (ordinary_end_tag ? is_special(here) : is_scope_boundary(here)) return looked;
        }
        return looked;
    }

private:
    std::vector<std::string> stack_;
    std::unordered_map<std::string, size_t> open_;
};

// Position of "</" + name (any case) at or after `pos`, or the end of the text.
size_t raw_text_end(std::string_view text, size_t pos, std::string_view name) {
    for (size_t at = text.find("</", pos); at != std::string_view::npos; at = text.find("</", at + 2)) {
        if (text.size() - at - 2 < name.size()) break;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i) {
            char c = text[at + 2 + i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            same = c == name[i];
        }
        if (same) return at;
    }
    return text.size();
}

size_t past_tag(std::string_view text, size_t from) {
    size_t gt = text.find('>', from);
    return gt == std::string_view::npos ? text.size() : gt + 1;
}

// The lower-cased tag name that starts at `pos` (at most 32 bytes of it) and the position after it.
std::string tag_name(std::string_view text, size_t pos, size_t& end) {
    end = pos;
    while (end < text.size() && !is_blank(text[end]) && text[end] != '/' && text[end] != '>') ++end;
    std::string name(text.substr(pos, std::min<size_t>(end - pos, 32)));
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
}

// Counts the attributes of a tag from `pos` to its '>' (or the end); returns the position after it.
size_t count_attributes(std::string_view text, size_t pos, size_t& attributes) {
    attributes = 0;
    bool after_gap = false;
    while (pos < text.size() && text[pos] != '>') {
        char c = text[pos];
        if (c == '"' || c == '\'') {
            size_t close = text.find(c, pos + 1);
            pos = close == std::string_view::npos ? text.size() : close + 1;
            after_gap = false;
            continue;
        }
        if (is_blank(c) || c == '/') {
            after_gap = true;
        } else {
            if (after_gap && c != '=') ++attributes;
            after_gap = false;
        }
        ++pos;
    }
    return pos < text.size() ? pos + 1 : text.size();
}

}  // namespace

bool shape_is_parseable(const MarkupShape& shape) {
    return shape.nesting <= kMaxLetterNesting && shape.attributes <= kMaxTagAttributes && shape.work <= kMaxParseWork;
}

MarkupShape estimate_markup_shape(std::string_view text) {
    MarkupShape shape;
    OpenElements open;
    size_t pos = 0;
    while (shape_is_parseable(shape) && (pos = text.find('<', pos)) != std::string_view::npos) {
        if (pos + 1 >= text.size()) break;
        char next = text[pos + 1];
        if (text.compare(pos, 4, "<!--") == 0) {
            size_t end = text.find("-->", pos + 4);
            pos = end == std::string_view::npos ? text.size() : end + 3;
            continue;
        }
        if (next == '!' || next == '?') {
            pos = past_tag(text, pos + 1);
            continue;
        }
        if (next == '/') {
            if (pos + 2 < text.size() && is_ascii_alpha(text[pos + 2])) {
                size_t end = 0;
                std::string name = tag_name(text, pos + 2, end);
                shape.work += open.close(name, !is_special(name));
            }
            pos = past_tag(text, pos + 2);
            continue;
        }
        if (!is_ascii_alpha(next)) {
            ++pos;
            continue;
        }
        size_t end = 0, attributes = 0;
        std::string name = tag_name(text, pos + 1, end);
        pos = count_attributes(text, end, attributes);
        shape.attributes = std::max(shape.attributes, attributes);
        // Each start tag may make the parser scan the whole stack (scope checks, formatting lists).
        shape.work += open.depth() + 1;
        if (holds_raw_text(name)) {
            pos = past_tag(text, raw_text_end(text, pos, name));
            continue;
        }
        if (is_void(name)) continue;
        if (closes_its_own_kind(name)) shape.work += open.close(name, false);
        open.push(name);
        shape.nesting = std::max(shape.nesting, open.depth());
    }
    return shape;
}
