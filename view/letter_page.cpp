#include "view/letter_page.h"

#include "core/app_state.h"
#include "core/theme_palettes.h"
#include "letters/toll_credits.h"
#include "mail/header_decode.h"
#include "view/html_sanitizer.h"
#include "view/page_text.h"
#include "view/page_theme.h"
#include "view/remote_content.h"
#include "view/view_settings.h"

#include <algorithm>
#include <utility>

namespace {


constexpr const char* kNoticeOpen = "<div style=\"margin:0 0 12px;padding:8px 10px;border:1px solid ";
constexpr const char* kNoticeFont = ";font:15px 'Segoe UI',sans-serif;\">";

std::string firm_notice(const std::string& message, const std::string& tail) {
    return kNoticeOpen + theme_css(7) + ";background:" + theme_css(2) + ";color:" + theme_css(5) + kNoticeFont +
           escape_html(message) + tail + "</div>";
}

std::string quiet_notice(const std::string& message, const std::string& tail) {
    return kNoticeOpen + theme_css(4) + ";background:transparent;color:" + theme_css(6) + " !important" + kNoticeFont +
           escape_html(message) + tail + "</div>";
}

std::string payment_notice(const Letter& letter) {
    std::string address = "https://" + explorer_web_host + "/tx/" + letter.pay_tx;
    std::string tail = "<a href=\"" + escape_html(address) + "\">" + escape_html(letter.pay_tx) + "</a>";
    if (letter.outgoing || letter.sent_copy) {
        if (letter.pay_sats < 1) return firm_notice("Sats were sent with this - ", tail);
        return firm_notice(std::to_string(letter.pay_sats) + " sats was sent with this - ", tail);
    }
    // A payment that released another letter is not this letter's, whatever its text names.
    const bool credited_elsewhere = letter.paid != letter.pay_tx && txid_credited_elsewhere(letter.pay_tx, letter);
    if (letter.pay_real >= 1 && !credited_elsewhere)
        return firm_notice(std::to_string(letter.pay_real) + " sats was sent with this - ", tail);
    std::string said = letter.pay_sats < 1 ? "The sender says sats were sent with this. "
                                           : "The sender says " + std::to_string(letter.pay_sats) +
                                                 " sats were sent with this. ";
    said += credited_elsewhere      ? "That payment went with another letter - "
            : letter.pay_real < 0 ? "That payment did not reach this wallet - "
                                  : "Not confirmed yet - ";
    return quiet_notice(said, tail);
}

std::string waiting_notice(const Letter& letter) {
    int64_t amount = letter.ask >= 1 ? letter.ask : min_sats;
    std::string message = "Waiting on " + std::to_string(amount) + " sats";
    if (!letter.invoice.empty()) message += " to " + letter.invoice;
    return firm_notice(message, "");
}


std::string text_page(const std::string& top, const std::string& body) {
    // One step at a time, each copy dropped before the next: a long letter of markup escapes to a
    // few times its size, and the steps' copies all alive at once would hold several times that.
    std::string text = escape_html(body);
    text = bold_email_labels(text);
    text = add_calendar_anchors(text);
    std::string content;
    content.reserve(top.size() + text.size() + 11);
    content += top;
    content += "<pre>";
    content += text;
    content += "</pre>";
    text = std::string();
    return themed_text_page(content, false);
}


// The letter's date under the addresses; nothing for a letter without one.
std::string date_line(const Letter& letter, const std::string& muted) {
    const std::string date = clean_header_value(letter.date);
    if (date.empty()) return {};
    return "<div style=\"font:13px 'Segoe UI',sans-serif;color:" + muted + " !important;margin:4px 0 0;\">" +
           escape_html(date) + "</div>";
}

}  // namespace

std::string letter_header_block(const Letter& letter) {
    std::string subject = decode_encoded_words(letter.subject);
    std::string from = decode_encoded_words(letter.from);
    std::string to = decode_encoded_words(letter.to);
    if (subject.empty()) subject = "(no subject)";
    if (from.empty()) from = "Unknown";
    if (to.empty()) to = "Unknown";
    std::string text = theme_css(5), muted = theme_css(6), highlight = theme_css(7), line = theme_css(4);
    return "<div style=\"margin:0 0 16px;padding:2px 2px 12px;border-bottom:1px solid " + line + ";color:" + text +
           " !important;background:transparent !important;\">"
           "<div style=\"font:22px Georgia,serif;color:" + text + " !important;margin:0 0 10px;\">" +
           escape_html(subject) + "</div>"
           "<div style=\"font:15px 'Segoe UI',sans-serif;color:" + text + " !important;margin:0 0 4px;\">"
           "<span style=\"color:" + muted + " !important;\">From</span> " + escape_html(from) + "</div>"
           "<div style=\"font:15px 'Segoe UI',sans-serif;color:" + text + " !important;\">"
           "<span style=\"color:" + muted + " !important;\">To</span> " + escape_html(to) +
           " <span style=\"color:" + highlight + " !important;\">" + (is_skrit(letter) ? "Skrit" : "Email") +
           "</span></div>" + date_line(letter, muted) + "</div>";
}

std::string letter_notices(const Letter& letter) {
    std::string notices;
    if (!letter.pay_tx.empty()) notices += payment_notice(letter);
    if (letter.held) notices += waiting_notice(letter);
    return notices;
}

std::string pictures_notice(const Letter& letter) {
    std::string tail = letter.held ? "" : " <a href=\"" + pictures_address() + "\">Show pictures</a>";
    return quiet_notice("Pictures from the internet are not shown.", tail);
}

std::string build_letter_page(const Letter* letter) {
    if (!letter) return themed_text_page("", true);
    // The letter's own text is read in place; only a quoted-printable one is decoded into a copy.
    const bool quoted_printable = looks_quoted_printable(letter->body);
    const std::string decoded = quoted_printable ? decode_quoted_printable(letter->body) : std::string();
    const std::string& body = quoted_printable ? decoded : letter->body.str();
    // The header and notices are made once the letter is cleaned, not held beside its parse tree.
    auto top = [letter] { return letter_header_block(*letter) + letter_notices(*letter); };

    // Whatever looks like HTML, a fragment or a document without end tags included, goes to the
    // cleaner, which reads tag soup as a browser does; everything else is text, shown escaped.
    if (!looks_like_html(body)) return text_page(top(), body);

    // The cleaner drops every meta element (refresh and security policy alike) with the rest of
    // the head; no copy of the letter is held beside its parse tree.
    SanitizedHtml cleaned = clean_letter_html(body, true);
    // Markup the cleaner refuses is shown as text: escaped, it cannot do anything.
    if (cleaned.status != SanitizeStatus::cleaned) return text_page(top(), body);
    std::string document = std::move(cleaned.html);

    std::string header = top();
    const std::string key = letter_key(*letter);
    bool allowed = std::find(pictures_allowed.begin(), pictures_allowed.end(), key) != pictures_allowed.end();
    if (!allowed && has_remote_content(ascii_lower(document))) header += pictures_notice(*letter);
    document = inject_theme_style(document);
    document = add_calendar_anchors(document);
    return letter_frame_page(header, document, allowed);
}
