/*
 * Pages are put together as strings: policy, style with the palette's colours, then the content.
 * The colours are read while the string is built, so a finished page keeps them when the palette
 * changes. Both functions that alter a letter's document go through insert_in_head.
 */
#include "view/page_theme.h"

#include "core/theme_palettes.h"
#include "view/page_text.h"

namespace {


std::string policy_meta(bool remote_pictures) {
    return "<meta http-equiv=\"Content-Security-Policy\" content=\"" + page_content_policy(remote_pictures) + "\">";
}

// Inserts `block` before the first "</head>" (any case), or at the very beginning without one.
std::string insert_in_head(std::string_view document, std::string_view block) {
    // The position found in the lower-cased copy is used on the document itself, so ascii_lower
    // must keep the length.
    size_t at = ascii_lower(document).find("</head>");
    if (at == std::string::npos) at = 0;
    std::string out;
    out.reserve(document.size() + block.size());
    out.append(document.substr(0, at)).append(block).append(document.substr(at));
    return out;
}

}  // namespace

std::string theme_css(int n) { return colour_to_css(current_theme[static_cast<size_t>(n)]); }

std::string page_content_policy(bool remote_pictures) {
    // base-uri and form-action do not fall back to default-src, so they have to be named. Inline
    // styles stay allowed because the pages' own style blocks need them.
    std::string policy =
        "default-src 'none'; script-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'; "
        "frame-src 'none'; style-src 'unsafe-inline'; font-src data:; img-src data: cid:";
    // Extends img-src only because that directive comes last and has no semicolon after it; a
    // directive added behind it would take these sources instead.
    if (remote_pictures) policy += " http: https:";
    return policy;
}

std::string themed_text_page(std::string_view content, bool wrap_in_pre) {
    std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\">" + policy_meta(false) +
                       "<style>html,body{margin:0;background:" + theme_css(3) + ";color:" + theme_css(5) +
                       ";font:16px 'Segoe UI',sans-serif;}body{padding:16px;} img,svg,video{max-width:100%;height:auto;}"
                       "pre{white-space:pre-wrap;overflow-wrap:anywhere;margin:0;font:16px 'Segoe UI',sans-serif;}"
                       "a{color:" + theme_css(7) + ";}</style></head><body>";
    page.reserve(page.size() + content.size() + 30);  // a long letter's page is not grown by doubling
    if (wrap_in_pre) page += "<pre>";
    page.append(content);
    if (wrap_in_pre) page += "</pre>";
    page += "</body></html>";
    return page;
}

std::string inject_theme_style(std::string_view document) {
    std::string block = "<style>img,svg,video{max-width:100%;height:auto;}";
    // Only a zero in entry 12 overrides the letter's own colours; otherwise the block just limits
    // picture width.
    if (current_theme[12] == 0) {
        block += "html,body{background:" + theme_css(3) + " !important;color:" + theme_css(5) + " !important;}";
        block += "body *{background-color:transparent !important;color:" + theme_css(5) + " !important;}";
        // "body *" and "a" weigh the same in CSS, so the link rule must come later to win.
        block += "a,a:visited,a *{color:" + theme_css(7) + " !important;}";
    }
    block += "</style>";
    return insert_in_head(document, block);
}

std::string letter_frame_page(std::string_view top, std::string_view document, bool remote_pictures) {
    // Links the letter did not mark (the calendar anchor) leave the frame too.
    std::string framed = insert_in_head(document, "<base target=\"_top\">");
    // The column layout keeps each div of `top` at its own height and gives the frame the rest;
    // min-height:0 lets the frame shrink and scroll inside.
    std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\">" + policy_meta(remote_pictures) +
                       "<style>html,body{margin:0;height:100%;background:" + theme_css(3) + ";color:" + theme_css(5) +
                       ";font:16px 'Segoe UI',sans-serif;}body{box-sizing:border-box;padding:16px;display:flex;"
                       "flex-direction:column;}body>div{flex:none;}a{color:" + theme_css(7) + ";}"
                       "iframe{flex:1 1 auto;min-height:0;width:100%;border:0;}</style></head><body>";
    page.append(top);
    page += "<iframe sandbox=\"allow-popups allow-top-navigation-by-user-activation\" srcdoc=\"";
    // A bare quote in the letter would end the srcdoc value. The browser undoes one level of
    // escaping, so "&lt;" travels as "&amp;lt;" and arrives as written.
    const std::string escaped = escape_html(framed);
    // The unescaped copy is done with, so it is let go before the page grows by the escaped one.
    framed = std::string();
    page.reserve(page.size() + escaped.size() + 32);  // a long letter's page is not grown by doubling
    page += escaped;
    page += "\"></iframe></body></html>";
    return page;
}
