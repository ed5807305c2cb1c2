#include "view/html_sanitizer.h"

#include "view/markup_shape.h"
#include "view/parse_arena.h"
#include "view/page_text.h"
#include "view/style_filter.h"

#include <gumbo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

bool name_in(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// ---- what a letter may keep ----------------------------------------------------------------------

enum class Keep { element, unwrap, drop };

Keep keep_of(GumboTag tag) {
    switch (tag) {
    case GUMBO_TAG_A: case GUMBO_TAG_ABBR: case GUMBO_TAG_ACRONYM: case GUMBO_TAG_ADDRESS: case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE: case GUMBO_TAG_B: case GUMBO_TAG_BDI: case GUMBO_TAG_BDO: case GUMBO_TAG_BIG:
    case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_BR: case GUMBO_TAG_CAPTION: case GUMBO_TAG_CENTER: case GUMBO_TAG_CITE:
    case GUMBO_TAG_CODE: case GUMBO_TAG_COL: case GUMBO_TAG_COLGROUP: case GUMBO_TAG_DATA: case GUMBO_TAG_DD:
    case GUMBO_TAG_DEL: case GUMBO_TAG_DETAILS: case GUMBO_TAG_DFN: case GUMBO_TAG_DIR: case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL: case GUMBO_TAG_DT: case GUMBO_TAG_EM: case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FONT: case GUMBO_TAG_FOOTER: case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3:
    case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_HEADER: case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_HR: case GUMBO_TAG_I: case GUMBO_TAG_IMG: case GUMBO_TAG_INS: case GUMBO_TAG_KBD:
    case GUMBO_TAG_LI: case GUMBO_TAG_MAIN: case GUMBO_TAG_MARK: case GUMBO_TAG_NAV: case GUMBO_TAG_NOBR:
    case GUMBO_TAG_OL: case GUMBO_TAG_P: case GUMBO_TAG_PRE: case GUMBO_TAG_Q: case GUMBO_TAG_RB: case GUMBO_TAG_RP:
    case GUMBO_TAG_RT: case GUMBO_TAG_RTC: case GUMBO_TAG_RUBY: case GUMBO_TAG_S: case GUMBO_TAG_SAMP:
    case GUMBO_TAG_SECTION: case GUMBO_TAG_SMALL: case GUMBO_TAG_SPAN: case GUMBO_TAG_STRIKE: case GUMBO_TAG_STRONG:
    case GUMBO_TAG_STYLE: case GUMBO_TAG_SUB: case GUMBO_TAG_SUMMARY: case GUMBO_TAG_SUP: case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TBODY: case GUMBO_TAG_TD: case GUMBO_TAG_TFOOT: case GUMBO_TAG_TH: case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TIME: case GUMBO_TAG_TR: case GUMBO_TAG_TT: case GUMBO_TAG_U: case GUMBO_TAG_UL:
    case GUMBO_TAG_VAR: case GUMBO_TAG_WBR:
        return Keep::element;
    // Active content, what loads or submits, what redirects, and what has no text worth keeping.
    case GUMBO_TAG_SCRIPT: case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_FRAME: case GUMBO_TAG_FRAMESET: case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_EMBED: case GUMBO_TAG_NOEMBED: case GUMBO_TAG_APPLET: case GUMBO_TAG_PARAM: case GUMBO_TAG_BASE:
    case GUMBO_TAG_LINK: case GUMBO_TAG_META: case GUMBO_TAG_TITLE: case GUMBO_TAG_INPUT: case GUMBO_TAG_DATALIST:
    case GUMBO_TAG_KEYGEN: case GUMBO_TAG_ISINDEX: case GUMBO_TAG_OUTPUT:
    case GUMBO_TAG_CANVAS: case GUMBO_TAG_AUDIO: case GUMBO_TAG_VIDEO: case GUMBO_TAG_SOURCE: case GUMBO_TAG_TRACK:
    case GUMBO_TAG_BGSOUND: case GUMBO_TAG_MAP: case GUMBO_TAG_AREA: case GUMBO_TAG_IMAGE: case GUMBO_TAG_MENUITEM:
        return Keep::drop;
    default:
        // form, label, fieldset, button, select, textarea, noscript (scripts are off, so it is what
        // the reader should see), unknown and obsolete tags: their text stays
        return Keep::unwrap;
    }
}

// SVG and MathML give up their elements but keep their text, apart from what is never shown.
Keep keep_of_foreign(GumboTag tag) {
    switch (tag) {
    case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_TITLE: case GUMBO_TAG_DESC:
        return Keep::drop;
    default:
        return Keep::unwrap;
    }
}

bool is_void(GumboTag tag) {
    return tag == GUMBO_TAG_BR || tag == GUMBO_TAG_HR || tag == GUMBO_TAG_IMG || tag == GUMBO_TAG_WBR ||
           tag == GUMBO_TAG_COL;
}

// Presentational and structural attributes; links, pictures and styles are handled apart.
bool is_plain_attribute(std::string_view name) {
    return name_in(name, {"abbr", "align", "alink", "alt", "axis", "bgcolor", "border", "cellpadding", "cellspacing",
                          "char", "charoff", "class", "clear", "color", "cols", "colspan", "compact", "datetime",
                          "dir", "face", "frame", "headers", "height", "hspace", "id", "lang", "link", "name",
                          "noshade", "nowrap", "open", "reversed", "rows", "rowspan", "rules", "scope", "size",
                          "span", "start", "summary", "text", "title", "type", "valign", "value", "vlink", "vspace",
                          "width"});
}

// The address as a browser reads it: surrounding blanks and controls cut, tabs and line breaks
// inside removed.
std::string normalized_address(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (unsigned char c : value)
        if (c != '\t' && c != '\n' && c != '\r' && c != 0) out += static_cast<char>(c);
    size_t first = 0;
    while (first < out.size() && static_cast<unsigned char>(out[first]) <= 0x20) ++first;
    size_t last = out.size();
    while (last > first && static_cast<unsigned char>(out[last - 1]) <= 0x20) --last;
    return out.substr(first, last - first);
}

bool has_web_scheme(std::string_view lower) {
    return lower.starts_with("http://") || lower.starts_with("https://") || lower.starts_with("//");
}

bool link_allowed(std::string_view address) {
    std::string lower = ascii_lower(address);
    return has_web_scheme(lower) || lower.starts_with("mailto:") || lower.starts_with("cid:") ||
           lower.starts_with("#");
}

bool picture_allowed(std::string_view address) {
    std::string lower = ascii_lower(address);
    if (has_web_scheme(lower) || lower.starts_with("cid:")) return true;
    for (std::string_view type : {"data:image/png", "data:image/gif", "data:image/jpeg", "data:image/jpg",
                                  "data:image/webp", "data:image/bmp"})
        if (lower.starts_with(type) && lower.size() > type.size() && (lower[type.size()] == ';' || lower[type.size()] == ','))
            return true;
    return false;
}

// ---- writing ---------------------------------------------------------------------------------------

// The cleaned page as it is written: in pieces that never move, so that no doubled string holds its
// old and new room at once beside the tree still being given back. Pieces grow with the page, so a
// long one takes few; the page is joined once, at its exact size, when the tree is gone.
class PageWriter {
public:
    // `arena`: the tree being given back, counted with the page in most_held.
    explicit PageWriter(const ParseArena& arena) : arena_(arena) {}

    void operator+=(std::string_view text) {
        while (text.size() > piece_.capacity() - piece_.size()) {
            const size_t room = piece_.capacity() - piece_.size();
            piece_.append(text.substr(0, room));
            text.remove_prefix(room);
            next_piece();
        }
        piece_.append(text);
    }
    void operator+=(char c) {
        if (piece_.size() == piece_.capacity()) next_piece();
        piece_ += c;
    }
    // The most the tree left and the page held at once so far.
    size_t most_held() const { return most_held_; }

    std::string finish() {
        note_held(written_ + piece_.size());  // the joined page beside its pieces
        std::string page;
        page.reserve(written_ + piece_.size());
        for (std::string& piece : done_) {
            page += piece;
            piece = std::string();
        }
        page += piece_;
        return page;
    }

private:
    static constexpr size_t kFirstPiece = 256;
    static constexpr size_t kLargestPiece = size_t{64} << 10;
    void next_piece() {
        written_ += piece_.size();
        if (!piece_.empty()) done_.push_back(std::move(piece_));
        piece_ = std::string();
        piece_.reserve(std::clamp(written_ / 4, kFirstPiece, kLargestPiece));
        pieces_held_ += piece_.capacity();
        note_held(0);
    }
    void note_held(size_t more) { most_held_ = std::max(most_held_, arena_.held() + pieces_held_ + more); }

    const ParseArena& arena_;
    std::vector<std::string> done_;
    std::string piece_;
    size_t written_ = 0;      // in the pieces done
    size_t pieces_held_ = 0;  // room taken for pieces
    size_t most_held_ = 0;
};

// Text with the markup characters as entities; in an attribute the double quote too.
template <typename Out>
void append_escaped(Out& out, std::string_view text, bool in_attribute) {
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char* entity;
        switch (text[i]) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '"':
            if (!in_attribute) continue;
            entity = "&quot;";
            break;
        default: continue;
        }
        out += text.substr(plain, i - plain);
        out += std::string_view(entity);
        plain = i + 1;
    }
    out += text.substr(plain);
}

void append_attribute(std::string& out, std::string_view name, std::string_view value) {
    out += ' ';
    out.append(name);
    out += "=\"";
    append_escaped(out, value, true);
    out += '"';
}

const GumboAttribute* find_attribute(const GumboElement& element, const char* name) {
    return gumbo_get_attribute(&element.attributes, name);
}

// Writes the element's kept attributes; false when the element itself must go (a picture whose
// source is not allowed).
bool append_attributes(std::string& out, const GumboElement& element) {
    GumboTag tag = element.tag;
    if (tag == GUMBO_TAG_IMG) {
        const GumboAttribute* src = find_attribute(element, "src");
        if (!src || !picture_allowed(normalized_address(src->value))) return false;
    }
    for (unsigned i = 0; i < element.attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
        if (attribute->attr_namespace != GUMBO_ATTR_NAMESPACE_NONE) continue;
        std::string_view name = attribute->name;
        if (name == "href" && tag == GUMBO_TAG_A) {
            std::string address = normalized_address(attribute->value);
            if (!link_allowed(address)) continue;
            append_attribute(out, name, address);
            // Links in the letter leave its frame, except those to a place within it.
            append_attribute(out, "target", address.starts_with("#") ? "_self" : "_top");
        } else if (name == "src" && tag == GUMBO_TAG_IMG) {
            append_attribute(out, name, normalized_address(attribute->value));
        } else if (name == "background" && (tag == GUMBO_TAG_TABLE || tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH ||
                                            tag == GUMBO_TAG_TR)) {
            std::string address = normalized_address(attribute->value);
            if (picture_allowed(address)) append_attribute(out, name, address);
        } else if (name == "style") {
            std::string css = filter_style(attribute->value);
            if (!css.empty()) append_attribute(out, name, css);
        } else if (is_plain_attribute(name)) {
            append_attribute(out, name, attribute->value);
        }
    }
    return true;
}

void append_body_attributes(std::string& out, const GumboElement& body) {
    for (unsigned i = 0; i < body.attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(body.attributes.data[i]);
        std::string_view name = attribute->name;
        if (name == "style") {
            std::string css = filter_style(attribute->value);
            if (!css.empty()) append_attribute(out, name, css);
        } else if (name == "background") {
            std::string address = normalized_address(attribute->value);
            if (picture_allowed(address)) append_attribute(out, name, address);
        } else if (name_in(name, {"bgcolor", "text", "link", "vlink", "alink", "class", "dir", "lang"})) {
            append_attribute(out, name, attribute->value);
        }
    }
}

// The text of a style element (its one text child), filtered.
std::string style_sheet_of(const GumboNode& style) {
    std::string css;
    const GumboVector& children = style.v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE) css += child->v.text.text;
    }
    return filter_style(css);
}

void append_style_element(PageWriter& out, const GumboNode& style) {
    std::string css = style_sheet_of(style);
    if (css.empty()) return;
    out += "<style>";
    out += css;
    out += "</style>";
}

// Gives back what an element holds for itself: its attributes and their list.
void release_attributes(ParseArena& arena, const GumboElement& element) {
    const GumboVector& attributes = element.attributes;
    for (unsigned i = 0; i < attributes.length; ++i) {
        auto* attribute = static_cast<GumboAttribute*>(attributes.data[i]);
        arena.give_back(const_cast<char*>(attribute->name));
        arena.give_back(const_cast<char*>(attribute->value));
        arena.give_back(attribute);
    }
    arena.give_back(attributes.data);
}

// Gives back a node that has no children: text, whitespace, a comment or CDATA.
void release_leaf(ParseArena& arena, const GumboNode& node) {
    arena.give_back(const_cast<char*>(node.v.text.text));
    arena.give_back(const_cast<GumboNode*>(&node));
}

// An element with more children than this keeps its list until its end is written; a shorter list
// is copied out, so that the element can be given back whole as soon as it is opened.
constexpr unsigned kCopiedChildren = 32;

// Writes the kept content of `root`'s children and gives `root`'s subtree back to the arena as it
// goes. Every node is given back as soon as it is read, so the tree goes back in the order the
// parser built it: the arena's blocks empty one after the other from the first, and the page grows
// while the tree shrinks. Iterative, with an explicit stack: a letter may nest thousands of
// elements deep.
// `depth`: the most elements the parse may have open, so the stack is taken once, at its size,
// rather than doubled beside a deep tree.
void append_children(PageWriter& out, const GumboNode& root, bool styles_only, ParseArena& arena, size_t depth) {
    enum class Mode : uint8_t {
        written,   // the element's tags were written, so its end tag follows its children
        unwrapped, // its children are written, its tags are not
        silent,    // nothing of it is written; it is only given back
    };
    struct Frame {
        uint32_t next;   // children read so far
        uint32_t count;  // children in all
        uint16_t tag;
        Mode mode;
        bool in_place;   // the children are read from the element's own list, kept on top of `pending`
                         // (else they lie on top of `pending` copied, the next one last)
        bool option;     // the choices of a list stay apart as lines
    };
    std::vector<Frame> stack;
    stack.reserve(depth + 4);  // the root, and the elements the parser adds (html, body, a table's body)
    std::vector<const void*> pending;
    // Opens an element (or template) whose tags, when it keeps them, are written: from here on it
    // is read only through its frame.
    auto open = [&](const GumboNode& node, Mode mode) {
        const GumboVector& children = node.v.element.children;
        Frame frame{0, children.length, static_cast<uint16_t>(node.v.element.tag), mode, false,
                    mode == Mode::unwrapped && node.type == GUMBO_NODE_ELEMENT && node.v.element.tag == GUMBO_TAG_OPTION};
        if (children.length > kCopiedChildren) {
            frame.in_place = true;
            pending.push_back(children.data);
        } else {
            for (unsigned i = children.length; i-- > 0;) pending.push_back(children.data[i]);
            arena.give_back(children.data);
        }
        release_attributes(arena, node.v.element);
        arena.give_back(const_cast<GumboNode*>(&node));
        stack.push_back(frame);
    };
    open(root, Mode::unwrapped);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next >= frame.count) {
            if (frame.option) out += "<br>";
            if (frame.mode == Mode::written) {
                out += "</";
                out += std::string_view(gumbo_normalized_tagname(static_cast<GumboTag>(frame.tag)));
                out += '>';
            }
            if (frame.in_place) {
                arena.give_back(const_cast<void*>(pending.back()));
                pending.pop_back();
            }
            stack.pop_back();
            continue;
        }
        const GumboNode* child;
        if (frame.in_place) {
            child = static_cast<const GumboNode* const*>(pending.back())[frame.next];
        } else {
            child = static_cast<const GumboNode*>(pending.back());
            pending.pop_back();
        }
        ++frame.next;
        const bool silent = frame.mode == Mode::silent;
        switch (child->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
            if (!silent && !styles_only) append_escaped(out, child->v.text.text, false);
            release_leaf(arena, *child);
            break;
        case GUMBO_NODE_ELEMENT: {
            Mode mode = Mode::silent;
            const GumboElement& element = child->v.element;
            if (silent) {
            } else if (element.tag_namespace != GUMBO_NAMESPACE_HTML) {
                if (!styles_only && keep_of_foreign(element.tag) == Keep::unwrap) mode = Mode::unwrapped;
            } else if (element.tag == GUMBO_TAG_STYLE) {
                append_style_element(out, *child);
            } else if (!styles_only) {
                Keep keep = keep_of(element.tag);
                if (keep == Keep::unwrap) {
                    mode = Mode::unwrapped;
                } else if (keep == Keep::element) {
                    std::string tag = "<";
                    tag += gumbo_normalized_tagname(element.tag);
                    if (append_attributes(tag, element)) {
                        tag += '>';
                        out += tag;
                        if (!is_void(element.tag)) mode = Mode::written;
                        // A first line break inside pre is eaten by the parser; write one more so it stays.
                        if (element.tag == GUMBO_TAG_PRE && element.children.length > 0) {
                            const auto* first = static_cast<const GumboNode*>(element.children.data[0]);
                            if ((first->type == GUMBO_NODE_TEXT || first->type == GUMBO_NODE_WHITESPACE) &&
                                first->v.text.text[0] == '\n')
                                out += '\n';
                        }
                    }
                }
            }
            open(*child, mode);
            break;
        }
        case GUMBO_NODE_TEMPLATE:
            open(*child, Mode::silent);
            break;
        default:
            release_leaf(arena, *child);  // comments, CDATA
            break;
        }
    }
}

// Gives back the parse's outer records once head and body are found and the root's attributes
// written: the output, the document and the root element, with the comments and blanks beside
// them. Anything else the root holds (a frameset) stays with the arena.
void release_outer(ParseArena& arena, GumboOutput* parsed) {
    GumboNode* document = parsed->document;
    const GumboVector& top = document->v.document.children;
    for (unsigned i = 0; i < top.length; ++i) {
        const auto* node = static_cast<const GumboNode*>(top.data[i]);
        if (node->type != GUMBO_NODE_ELEMENT) {
            if (node->type != GUMBO_NODE_TEMPLATE) release_leaf(arena, *node);
            continue;
        }
        const GumboVector& inner = node->v.element.children;
        for (unsigned j = 0; j < inner.length; ++j) {
            const auto* child = static_cast<const GumboNode*>(inner.data[j]);
            if (child->type != GUMBO_NODE_ELEMENT && child->type != GUMBO_NODE_TEMPLATE) release_leaf(arena, *child);
        }
        arena.give_back(inner.data);
        release_attributes(arena, node->v.element);
        arena.give_back(const_cast<GumboNode*>(node));
    }
    arena.give_back(top.data);
    arena.give_back(const_cast<char*>(document->v.document.name));
    arena.give_back(const_cast<char*>(document->v.document.public_identifier));
    arena.give_back(const_cast<char*>(document->v.document.system_identifier));
    arena.give_back(document);
    arena.give_back(parsed->errors.data);
    arena.give_back(parsed);
}

const GumboNode* child_element(const GumboNode& parent, GumboTag tag) {
    const GumboVector& children = parent.v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == tag) return child;
    }
    return nullptr;
}

}  // namespace

SanitizedHtml clean_letter_html(std::string_view text, bool whole_document, size_t tree_limit) {
    SanitizedHtml result;
    const MarkupShape shape = estimate_markup_shape(text);
    if (!shape_is_parseable(shape)) {
        result.status = SanitizeStatus::refused;
        return result;
    }
    // The pre-check estimates the tree; the arena holds the parse to the same budget whatever it is,
    // in blocks sized from the estimate.
    ParseArena arena(tree_limit ? tree_limit : tree_budget(text.size()), shape.tree);
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &ParseArena::allocate;
    options.deallocator = &ParseArena::release;
    options.userdata = &arena;
    options.max_errors = 0;  // the error list is never read
    GumboOutput* parsed = nullptr;
    try {
        parsed = gumbo_parse_with_options(&options, text.data(), text.size());
    } catch (const ParseOverBudget&) {
        result.status = SanitizeStatus::refused;
        result.tree_bytes = arena.peak();
        return result;
    }
    result.tree_bytes = arena.peak();
    // The parser's own state is gone; the blocks it emptied go back before the page is written.
    arena.drop_empty_blocks();
    // The tree goes back to the arena piece by piece as the page is written, and what is left
    // goes with the arena; gumbo_destroy_output is never called.
    const GumboNode* html = parsed->root;
    const GumboNode* head = child_element(*html, GUMBO_TAG_HEAD);
    const GumboNode* body = child_element(*html, GUMBO_TAG_BODY);

    // The page grows while the tree shrinks.
    PageWriter out(arena);
    if (whole_document) {
        std::string open = "<!DOCTYPE html><html";
        for (const char* name : {"lang", "dir"})
            if (const GumboAttribute* a = find_attribute(html->v.element, name)) append_attribute(open, name, a->value);
        open += "><head><meta charset=\"utf-8\">";
        out += open;
    }
    release_outer(arena, parsed);
    if (head) append_children(out, *head, true, arena, shape.nesting);
    if (whole_document) {
        std::string open = "</head><body";
        if (body) append_body_attributes(open, body->v.element);
        open += '>';
        out += open;
    }
    if (body) append_children(out, *body, false, arena, shape.nesting);
    if (whole_document) out += "</body></html>";
    result.html = out.finish();
    result.held_bytes = std::max(arena.peak(), out.most_held());
    return result;
}

std::string sanitize_html(std::string_view text) {
    SanitizedHtml cleaned = clean_letter_html(text, is_full_document(text));
    if (cleaned.status != SanitizeStatus::cleaned) return escape_html(text);
    return std::move(cleaned.html);
}
