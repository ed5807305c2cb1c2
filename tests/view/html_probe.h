// Reads a page back with the HTML5 parser, as a browser would, for the view tests: every element
// with its namespace and attributes, and the text. The walk is iterative, like the cleaner's.
#pragma once

#include <gumbo.h>

#include <string>
#include <vector>

struct ProbedAttribute {
    std::string name, value;
};
struct ProbedElement {
    std::string tag;  // normalised name, or the original name of an unknown tag
    bool html = true;  // in the HTML namespace
    std::vector<ProbedAttribute> attributes;
    std::string text;  // a style element's style sheet
};
struct ProbedPage {
    std::vector<ProbedElement> elements;
    std::string text;  // every text node, in order
};

inline ProbedPage probe_html(const std::string& html) {
    ProbedPage page;
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    GumboOutput* out = gumbo_parse_with_options(&options, html.data(), html.size());
    std::vector<const GumboNode*> stack{out->document};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        const GumboVector* children = nullptr;
        if (node->type == GUMBO_NODE_DOCUMENT) {
            children = &node->v.document.children;
        } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            const GumboElement& e = node->v.element;
            ProbedElement probed;
            probed.html = e.tag_namespace == GUMBO_NAMESPACE_HTML;
            if (e.tag == GUMBO_TAG_UNKNOWN) {
                GumboStringPiece name = e.original_tag;
                gumbo_tag_from_original_text(&name);
                probed.tag.assign(name.data, name.length);
            } else {
                probed.tag = gumbo_normalized_tagname(e.tag);
            }
            for (unsigned i = 0; i < e.attributes.length; ++i) {
                const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
                probed.attributes.push_back({a->name, a->value});
            }
            if (e.tag == GUMBO_TAG_STYLE)
                for (unsigned i = 0; i < e.children.length; ++i) {
                    const auto* c = static_cast<const GumboNode*>(e.children.data[i]);
                    if (c->type == GUMBO_NODE_TEXT || c->type == GUMBO_NODE_WHITESPACE) probed.text += c->v.text.text;
                }
            page.elements.push_back(probed);
            if (e.tag == GUMBO_TAG_STYLE) continue;
            children = &e.children;
        } else if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
                   node->type == GUMBO_NODE_CDATA) {
            page.text += node->v.text.text;
        }
        if (children)
            for (unsigned i = children->length; i-- > 0;) stack.push_back(static_cast<const GumboNode*>(children->data[i]));
    }
    gumbo_destroy_output(&options, out);
    return page;
}
