#include "view/markup_shape.h"

#include <gumbo.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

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

// Tag names the parser knows (the elements of HTML, obsolete ones included); any other name is
// compared as text.
bool is_known(std::string_view name) {
    return is_void(name) || is_special(name) || holds_raw_text(name) || closes_its_own_kind(name) ||
           name_in(name, {"a", "abbr", "b", "bdi", "bdo", "big", "blink", "cite", "code", "data", "del", "dfn", "em",
                          "font", "i", "ins", "kbd", "label", "legend", "mark", "meter", "nobr", "output", "progress",
                          "q", "ruby", "s", "samp", "small", "span", "strike", "strong", "sub", "sup", "time", "tt",
                          "u", "var", "video", "audio", "canvas", "map", "picture", "optgroup", "option",
                          "datalist", "dialog", "menuitem", "font", "image", "isindex", "multicol", "spacer"});
}

// Elements the parser keeps in its list of active formatting elements.
bool is_formatting(std::string_view name) {
    return name_in(name, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt",
                          "u"});
}

// Elements that put a marker into that list: formatting elements opened before them stay outside.
bool sets_marker(std::string_view name) {
    return name_in(name, {"td", "th", "caption", "marquee", "object", "applet", "template"});
}

// Start tags before which the parser re-opens the formatting elements that were closed by a block.
bool reopens_formatting(std::string_view name) {
    return !is_special(name) || name_in(name, {"applet", "marquee", "object", "button", "svg", "math", "select"});
}

// The parser's tree builder as far as its cost goes.
// What one step of each kind costs the parser, in units of one stack entry looked at while
// checking a character (measured on gumbo 0.10.1; a unit is a few nanoseconds): a start tag's scope
// checks, an end tag's search, an unknown end tag's search (its name is compared as text), a pair of
// a tag's attributes, a formatting element re-opened.
constexpr size_t kStartTagScan = 8;
constexpr size_t kEndTagScan = 2;
constexpr size_t kUnknownEndTagScan = 16;
constexpr size_t kAttributePair = 8;
constexpr size_t kReopenedElement = 100;

// What the parse tree takes in memory, from the parser's own records: every node, with a list of
// its children (room for one to begin with, doubled as it fills); an element made from a tag also
// keeps the tag's list of attributes (room for one at least) and each attribute with copies of its
// name and value; a text or comment node keeps a copy of its text.
constexpr size_t kPointer = sizeof(void*);
constexpr size_t kNodeBytes = sizeof(GumboNode) + kPointer;
constexpr size_t kAttributeBytes = sizeof(GumboAttribute);
// The document, its output record and the parser's own state while it runs, measured once.
constexpr size_t kParserBytes = 1536;

// What an element made from a tag of `attributes` attributes takes; `attribute_text`: the bytes
// the attributes are written in, which bound their copied names and values.
size_t element_bytes(size_t attributes, size_t attribute_text) {
    size_t room = 1;
    while (room < attributes) room *= 2;
    return kNodeBytes + kPointer * room + (kAttributeBytes + 2) * attributes + attribute_text;
}

size_t text_bytes(size_t length) { return kNodeBytes + length + 1; }

class TreeModel {
public:
    explicit TreeModel(MarkupShape& shape) : shape_(shape) {}

    size_t depth() const { return stack_.size(); }
    bool is_open(const std::string& name) const {
        auto it = open_.find(name);
        return it != open_.end() && it->second > 0;
    }
    // Inside SVG or MathML, whose style and title elements hold markup, not raw text.
    bool in_foreign_content() const { return is_open("svg") || is_open("math"); }

    // `bytes`: what the element takes in the tree, which every re-opened copy takes again.
    void start_tag(const std::string& name, size_t signature, size_t bytes) {
        // Each start tag may make the parser scan the stack down to the nearest scope boundary.
        shape_.work += kStartTagScan * (walk_to(boundaries_) + 1);
        if (reopens_formatting(name)) reopen_formatting();
        // A row or cell straight in a table gets the table body the parser puts around it.
        if (!stack_.empty() && stack_.back().name == "table" && name_in(name, {"tr", "td", "th"})) add_node(kNodeBytes);
        add_node(bytes);
        if (is_void(name)) return;
        if (closes_its_own_kind(name)) shape_.work += kEndTagScan * close_own_kind(name);
        push(name);
        if (is_formatting(name))
            add_formatting(name, signature, bytes);
        else if (sets_marker(name))
            active_.push_back({name, 0, 0, kNone, true});
        shape_.nesting = std::max(shape_.nesting, depth());
    }

    void end_tag(const std::string& name) {
        // The body and html end tags only change the insertion mode; nothing is closed.
        if (name == "body" || name == "html" || name == "form") {
            shape_.work += kEndTagScan * (walk_to(boundaries_) + 1);
            return;
        }
        if (is_formatting(name) && adopt(name)) return;
        shape_.work += (is_known(name) ? kEndTagScan : kUnknownEndTagScan) *
                       close(name, is_special(name) ? Blocker::scope : Blocker::special);
    }

    // Every character of text makes the parser check whether formatting elements must be re-opened,
    // which looks the last of them up in the stack.
    void text(size_t length) {
        reopen_formatting();
        size_t per_character = 1;
        if (!active_.empty() && !active_.back().marker) per_character += active_.back().stack_index + 1;
        shape_.work += length * per_character;
        add_text(length);
    }

    // A text, comment or raw text node: the parser gathers its text in a buffer doubled as it
    // fills, then copies it out, so for a moment it holds the text three times over.
    void add_text(size_t length) {
        shape_.peak = std::max(shape_.peak, shape_.tree + kParserBytes + 2 * length + 5 + text_bytes(length));
        add_node(text_bytes(length));
    }

    // A node of `bytes` added to the current element (the body when none is open): its list of
    // children doubles when full, the old list given back.
    void add_node(size_t bytes) {
        size_t& children = stack_.empty() ? body_children_ : stack_.back().children;
        if (children > 0 && (children & (children - 1)) == 0) shape_.tree += kPointer * children;
        ++children;
        shape_.tree += bytes;
        shape_.peak = std::max(shape_.peak, shape_.tree + kParserBytes);
    }

private:
    struct Active {
        std::string name;
        size_t signature;
        size_t bytes;        // the source tag, which every re-opened copy repeats
        size_t stack_index;  // where it is open, kNone when it is closed
        bool marker;
    };
    using ActiveList = std::list<Active>;

    struct Open {
        std::string name;
        ActiveList::iterator active;
        bool has_active;
        size_t children = 0;
    };

    // Entries the parser looks at from the top of the stack to the nearest blocker.
    size_t walk_to(const std::vector<size_t>& blockers) const {
        return depth() - (blockers.empty() ? 0 : blockers.back());
    }

    void push(const std::string& name) {
        size_t index = stack_.size();
        stack_.push_back({name, active_.end(), false, 0});
        ++open_[name];
        if (is_special(name)) specials_.push_back(index);
        if (is_scope_boundary(name)) boundaries_.push_back(index);
    }

    void pop() {
        Open& top = stack_.back();
        size_t index = stack_.size() - 1;
        if (top.has_active) top.active->stack_index = kNone;
        --open_[top.name];
        if (!specials_.empty() && specials_.back() == index) specials_.pop_back();
        if (!boundaries_.empty() && boundaries_.back() == index) boundaries_.pop_back();
        bool marker = sets_marker(top.name);
        stack_.pop_back();
        if (marker) clear_to_marker();
    }

    void erase_active(ActiveList::iterator it) {
        if (it->stack_index != kNone) stack_[it->stack_index].has_active = false;
        active_.erase(it);
    }

    void clear_to_marker() {
        while (!active_.empty()) {
            ++shape_.work;
            bool marker = active_.back().marker;
            erase_active(std::prev(active_.end()));
            if (marker) break;
        }
    }

    // What stops the search for an element to close: any special element (an ordinary end tag),
    // a scope boundary (a special end tag, or a start tag closing its own kind), or a special
    // element other than address, div and p (a list item closing an open one, so nested lists nest).
    enum class Blocker { special, scope, list_item };
    static bool blocks(const std::string& here, Blocker blocker) {
        switch (blocker) {
        case Blocker::special: return is_special(here);
        case Blocker::scope: return is_scope_boundary(here);
        case Blocker::list_item: return is_special(here) && here != "address" && here != "div" && here != "p";
        }
        return true;
    }

    // Closes the nearest open `name` and everything above it, unless a blocker stands between;
    // returns the entries looked at.
    size_t close(const std::string& name, Blocker blocker) {
        if (!is_open(name)) return walk_to(blocker == Blocker::scope ? boundaries_ : specials_) + 1;
        size_t looked = 0;
        for (size_t i = stack_.size(); i-- > 0;) {
            ++looked;
            const std::string& here = stack_[i].name;
            if (here == name) {
                while (stack_.size() > i) pop();
                return looked;
            }
            if (blocks(here, blocker)) return looked;
        }
        return looked;
    }

    size_t close_own_kind(const std::string& name) {
        bool list_item = name == "li" || name == "dd" || name == "dt";
        return close(name, list_item ? Blocker::list_item : Blocker::scope);
    }

    // At most three alike formatting elements after the last marker; the oldest goes.
    void add_formatting(const std::string& name, size_t signature, size_t bytes) {
        size_t alike = 0;
        ActiveList::iterator earliest = active_.end();
        for (auto it = active_.end(); it != active_.begin();) {
            --it;
            ++shape_.work;
            if (it->marker) break;
            if (it->signature == signature && it->name == name) {
                ++alike;
                earliest = it;
            }
        }
        if (alike >= 3) erase_active(earliest);
        active_.push_back({name, signature, bytes, depth() - 1, false});
        stack_.back().active = std::prev(active_.end());
        stack_.back().has_active = true;
    }

    // Re-opens the formatting elements after the last marker or open one, as copies pushed on the
    // stack; each lookup scans the stack.
    void reopen_formatting() {
        if (active_.empty()) return;
        auto last = std::prev(active_.end());
        if (last->marker || last->stack_index != kNone) {
            shape_.work += last->marker ? 1 : last->stack_index + 1;
            return;
        }
        auto first = last;
        size_t count = 1;
        while (first != active_.begin()) {
            auto before = std::prev(first);
            if (before->marker || before->stack_index != kNone) break;
            first = before;
            ++count;
        }
        // Each copy costs the parser a node with its attributes, and about a scan of the stack and of
        // the list.
        shape_.work += count * (kReopenedElement + depth() + active_.size());
        for (auto it = first; it != active_.end(); ++it) {
            size_t index = stack_.size();
            add_node(it->bytes);
            push(it->name);
            stack_.back().active = it;
            stack_.back().has_active = true;
            it->stack_index = index;
        }
        shape_.nesting = std::max(shape_.nesting, depth());
    }

    // The end tag of a formatting element (the adoption agency); false when the element is not in
    // the list, so the end tag is handled as any other.
    bool adopt(const std::string& name) {
        auto found = active_.end();
        for (auto it = active_.end(); it != active_.begin();) {
            --it;
            ++shape_.work;
            if (it->marker) break;
            if (it->name == name) {
                found = it;
                break;
            }
        }
        if (found == active_.end()) return false;
        shape_.work += depth();
        size_t index = found->stack_index;
        erase_active(found);
        if (index == kNone) return true;
        shape_.work += depth() - index;
        // A block opened inside the element makes the parser move and copy nodes, up to eight rounds.
        if (!specials_.empty() && specials_.back() > index) shape_.work += 8 * (depth() + active_.size());
        while (stack_.size() > index) pop();
        return true;
    }

    MarkupShape& shape_;
    std::vector<Open> stack_;
    std::unordered_map<std::string, size_t> open_;
    std::vector<size_t> specials_, boundaries_;  // stack positions, lowest first
    ActiveList active_;
    size_t body_children_ = 0;
};

// One past the end of a comment that starts at `pos` ("<!--"): the tokenizer ends it at "-->",
// at "--!>", and right away at "<!-->" and "<!--->".
size_t comment_end(std::string_view text, size_t pos) {
    for (size_t at = text.find("--", pos + 2); at != std::string_view::npos; at = text.find("--", at + 1)) {
        if (at + 2 < text.size() && text[at + 2] == '>') return at + 3;
        if (at >= pos + 4 && text.compare(at + 2, 2, "!>") == 0) return at + 4;
    }
    return text.size();
}

size_t past_gt(std::string_view text, size_t from) {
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

// The attributes of a tag from `pos` to its end, read as the tokenizer reads them: a quote starts a
// quoted value only right after "=" (blanks between allowed); inside a name or an unquoted value it
// is an ordinary character. Returns the position after the tag's ">", or the end of the text.
size_t scan_attributes(std::string_view text, size_t pos, size_t& attributes) {
    enum class State { before_name, name, after_name, before_value, unquoted } state = State::before_name;
    attributes = 0;
    for (; pos < text.size(); ++pos) {
        char c = text[pos];
        switch (state) {
        case State::before_name:
            if (c == '>') return pos + 1;
            if (!is_blank(c) && c != '/') {
                ++attributes;
                state = State::name;
            }
            break;
        case State::name:
            if (c == '>') return pos + 1;
            if (c == '=') state = State::before_value;
            else if (c == '/') state = State::before_name;
            else if (is_blank(c)) state = State::after_name;
            break;
        case State::after_name:
            if (c == '>') return pos + 1;
            if (c == '=') state = State::before_value;
            else if (c == '/') state = State::before_name;
            else if (!is_blank(c)) {
                ++attributes;
                state = State::name;
            }
            break;
        case State::before_value:
            if (c == '>') return pos + 1;
            if (c == '"' || c == '\'') {
                size_t close = text.find(c, pos + 1);
                if (close == std::string_view::npos) return text.size();
                pos = close;
                state = State::before_name;
            } else if (!is_blank(c)) {
                state = State::unquoted;
            }
            break;
        case State::unquoted:
            if (c == '>') return pos + 1;
            if (is_blank(c)) state = State::before_name;
            break;
        }
    }
    return text.size();
}

// Position of the raw text's end tag ("</" + name, any case, then a blank, "/" or ">") at or after
// `pos`, or the end of the text.
size_t raw_text_end(std::string_view text, size_t pos, std::string_view name) {
    for (size_t at = text.find("</", pos); at != std::string_view::npos; at = text.find("</", at + 2)) {
        size_t after = at + 2 + name.size();
        if (after >= text.size()) break;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i) {
            char c = text[at + 2 + i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            same = c == name[i];
        }
        if (same && (is_blank(text[after]) || text[after] == '/' || text[after] == '>')) return at;
    }
    return text.size();
}

// Alike formatting elements carry the same name and attributes; the attributes are compared as
// written, so differently written ones count as distinct (the parser may find them alike and keep
// fewer).
size_t tag_signature(std::string_view name, std::string_view attributes) {
    return std::hash<std::string_view>{}(name) * 31 + std::hash<std::string_view>{}(attributes);
}

}  // namespace

size_t tree_budget(size_t input) { return kMaxTreeBytesPerByte * input + kTreeAllowance; }

bool shape_is_parseable(const MarkupShape& shape) {
    return shape.nesting <= kMaxLetterNesting && shape.attributes <= kMaxTagAttributes &&
           shape.work <= kMaxParseWork && shape.peak <= tree_budget(shape.input);
}

MarkupShape estimate_markup_shape(std::string_view text) {
    MarkupShape shape;
    shape.input = text.size();
    shape.peak = kParserBytes;
    TreeModel tree(shape);
    size_t pos = 0, text_from = 0;
    auto text_until = [&](size_t at) {
        if (at > text_from) tree.text(at - text_from);
    };
    while (shape_is_parseable(shape) && (pos = text.find('<', pos)) != std::string_view::npos) {
        if (pos + 2 >= text.size()) break;  // a "<" or "</" at the very end is text
        char next = text[pos + 1];
        size_t end = 0;
        if (text.compare(pos, 4, "<!--") == 0) {
            text_until(pos);
            end = comment_end(text, pos);
            tree.add_text(end - pos);
        } else if (next == '!' || next == '?') {
            text_until(pos);
            end = past_gt(text, pos + 2);
        } else if (next == '/') {
            text_until(pos);
            if (is_ascii_alpha(text[pos + 2])) {
                size_t name_end = 0, attributes = 0;
                std::string name = tag_name(text, pos + 2, name_end);
                end = scan_attributes(text, name_end, attributes);
                tree.end_tag(name);
            } else {
                end = past_gt(text, pos + 2);  // "</>" is dropped, anything else is a comment
            }
        } else if (!is_ascii_alpha(next)) {
            ++pos;
            continue;
        } else {
            text_until(pos);
            size_t name_end = 0, attributes = 0;
            std::string name = tag_name(text, pos + 1, name_end);
            end = scan_attributes(text, name_end, attributes);
            shape.attributes = std::max(shape.attributes, attributes);
            // The parser checks each attribute against the ones before it.
            shape.work += kAttributePair * (attributes * attributes / 2);
            size_t attributes_end = end > name_end && text[end - 1] == '>' ? end - 1 : end;
            bool raw = holds_raw_text(name) && !tree.in_foreign_content() &&
                       !(tree.is_open("select") && name != "script" && name != "textarea");
            tree.start_tag(name, tag_signature(name, text.substr(name_end, attributes_end - name_end)),
                           element_bytes(attributes, attributes_end - std::min(name_end, attributes_end)));
            if (name == "plaintext" && !tree.in_foreign_content()) {
                text_from = end;
                break;  // all the rest is text
            }
            if (raw) {
                size_t close = raw_text_end(text, end, name);
                if (close > end) tree.add_text(close - end);
                shape.work += close - end;
                if (close < text.size()) {
                    size_t after_name = close + 2 + name.size();
                    end = scan_attributes(text, after_name, attributes);
                    tree.end_tag(name);
                } else {
                    end = close;
                }
            }
        }
        pos = text_from = end;
    }
    if (shape_is_parseable(shape)) text_until(text.size());
    return shape;
}
