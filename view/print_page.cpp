/*
 * Turns a stored letter into the two forms that can be printed. printable_body undoes the transfer
 * encoding, and build_print_page takes its result further: markup is cleaned and kept, other text
 * is escaped into a pre element, and what is not a full document gets a white page around it.
 */
#include "view/print_page.h"

#include "core/text_helpers.h"
#include "mail/header_decode.h"
#include "view/html_sanitizer.h"
#include "view/page_text.h"
#include "view/remote_content.h"

std::string printable_body(const Letter& letter) {
    std::string body = looks_quoted_printable(letter.body) ? decode_quoted_printable(letter.body) : letter.body.str();
    if (letter.folder == "skrit") body = sanitize_html(body);
    return body;
}

std::string build_print_page(const Letter& letter) {
    const std::string body = trim_blanks(printable_body(letter));
    // The empty page is the signal on which print_refusal says that there is nothing to print.
    if (body.empty()) return "";
    // The print view loads what the page names, so its markup is cleaned like the letter page's.
    std::string content;
    bool cleaned_markup = false;
    if (looks_like_html(body)) {
        // The cleaner drops every meta element, refresh and security policy alike.
        SanitizedHtml cleaned = clean_letter_html(body, is_full_document(body));
        if (cleaned.status == SanitizeStatus::cleaned) {
            if (is_full_document(body)) return add_calendar_anchors(cleaned.html);
            content = add_calendar_anchors(cleaned.html);
            cleaned_markup = true;
        }
    }
    // Escaping comes first, because the labels and anchors added after it are real markup that
    // must stay so.
    if (!cleaned_markup) content = "<pre>" + add_calendar_anchors(bold_email_labels(escape_html(body))) + "</pre>";
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>"
           "html,body{margin:0;background:#fff;color:#111;font:16px 'Segoe UI',sans-serif;}"
           "body{padding:16px;} img,svg,video{max-width:100%;height:auto;}"
           "pre{white-space:pre-wrap;overflow-wrap:anywhere;margin:0;font:16px 'Segoe UI',sans-serif;}"
           "</style></head><body>" +
           content + "</body></html>";
}
