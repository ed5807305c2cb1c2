#include "view/html_sanitizer.h"

#include "view/markup_shape.h"
#include "view/parse_arena.h"
#include "view/page_text.h"
#include "view/style_filter.h"

#include <gumbo.h>

#include <algorithm>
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

void append_escaped(std::string& out, const char* text, bool in_attribute) {
    for (const char* p = text; *p; ++p) {
        switch (*p) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"':
            if (in_attribute) out += "&quot;"; else out += '"';
            break;
        default: out += *p;
        }
    }
}

void append_attribute(std::string& out, std::string_view name, std::string_view value) {
    out += ' ';
    out.append(name);
    out += "=\"";
    std::string copy(value);
    append_escaped(out, copy.c_str(), true);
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

void append_style_element(std::string& out, const GumboNode& style) {
    std::string css = style_sheet_of(style);
    if (css.empty()) return;
    out += "<style>";
    out += css;
    out += "</style>";
}

// Gives the node's own pieces back to the arena (its children are given back on their own).
void release_node(ParseArena& arena, const GumboNode& node) {
    switch (node.type) {
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
        const GumboVector& attributes = node.v.element.attributes;
        for (unsigned i = 0; i < attributes.length; ++i) {
            auto* attribute = static_cast<GumboAttribute*>(attributes.data[i]);
            arena.give_back(const_cast<char*>(attribute->name));
            arena.give_back(const_cast<char*>(attribute->value));
            arena.give_back(attribute);
        }
        arena.give_back(attributes.data);
        arena.give_back(node.v.element.children.data);
        break;
    }
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_COMMENT:
    case GUMBO_NODE_WHITESPACE:
        arena.give_back(const_cast<char*>(node.v.text.text));
        break;
    default:
        return;  // the document stays with the arena
    }
    arena.give_back(const_cast<GumboNode*>(&node));
}

// Writes the kept content of `root`'s children and gives `root`'s subtree back to the arena as it
// goes, so the tree shrinks while the page grows. Iterative, with an explicit stack: a letter may
// nest thousands of elements deep.
// `depth`: the most elements the parse may have open, so the stack is taken once, at its size,
// rather than doubled beside a deep tree.
void append_children(std::string& out, const GumboNode& root, bool styles_only, ParseArena& arena, size_t depth) {
    enum class Mode {
        written,   // the element's tags were written, so its end tag follows its children
        unwrapped, // its children are written, its tags are not
        silent,    // nothing of it is written; it is only given back
    };
    struct Frame {
        const GumboNode* node;
        unsigned next;
        Mode mode;
    };
    std::vector<Frame> stack;
    stack.reserve(depth + 4);  // the root, and the elements the parser adds (html, body, a table's body)
    stack.push_back({&root, 0, Mode::unwrapped});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const GumboVector& children = frame.node->v.element.children;  // document and element alike
        if (frame.next >= children.length) {
            const GumboNode& node = *frame.node;
            // The choices of a list stay apart as lines.
            if (frame.mode == Mode::unwrapped && node.type == GUMBO_NODE_ELEMENT && node.v.element.tag == GUMBO_TAG_OPTION)
                out += "<br>";
            if (frame.mode == Mode::written) {
                out += "</";
                out += gumbo_normalized_tagname(node.v.element.tag);
                out += '>';
            }
            stack.pop_back();
            release_node(arena, node);
            continue;
        }
        const auto* child = static_cast<const GumboNode*>(children.data[frame.next++]);
        const bool silent = frame.mode == Mode::silent;
        switch (child->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
            if (!silent && !styles_only) append_escaped(out, child->v.text.text, false);
            release_node(arena, *child);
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
            stack.push_back({child, 0, mode});
            break;
        }
        case GUMBO_NODE_TEMPLATE:
            stack.push_back({child, 0, Mode::silent});
            break;
        default:
            release_node(arena, *child);  // comments, CDATA
            break;
        }
    }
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
    // The tree goes back to the arena piece by piece as the page is written, and what is left
    // goes with the arena; gumbo_destroy_output is never called.
    const GumboNode* html = parsed->root;
    const GumboNode* head = child_element(*html, GUMBO_TAG_HEAD);
    const GumboNode* body = child_element(*html, GUMBO_TAG_BODY);

    // Not reserved ahead: the page grows while the tree shrinks.
    std::string& out = result.html;
    if (whole_document) {
        out += "<!DOCTYPE html><html";
        for (const char* name : {"lang", "dir"})
            if (const GumboAttribute* a = find_attribute(html->v.element, name)) append_attribute(out, name, a->value);
        out += "><head><meta charset=\"utf-8\">";
    }
    if (head) append_children(out, *head, true, arena, shape.nesting);
    if (whole_document) {
        out += "</head><body";
        if (body) append_body_attributes(out, body->v.element);
        out += '>';
    }
    if (body) append_children(out, *body, false, arena, shape.nesting);
    if (whole_document) out += "</body></html>";
    return result;
}

std::string sanitize_html(std::string_view text) {
    SanitizedHtml cleaned = clean_letter_html(text, is_full_document(text));
    if (cleaned.status != SanitizeStatus::cleaned) return escape_html(text);
    return std::move(cleaned.html);
}
