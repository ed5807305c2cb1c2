/*
 * Builds the texts of a reply and carries drafts between the write window and the stored list.
 * make_draft merges the window's fields with the binding to a stored draft, store_draft puts the
 * result into the list, and the binding it returns goes into the next make_draft, so that saving
 * again updates one record. opener_loses_text compares the window with that stored draft before
 * something else takes its place.
 */
#include "dialogs/reply_text.h"

#include "core/text_helpers.h"
#include "mail/header_decode.h"
#include "mail/mail_settings.h"
#include "ui/letter_dates.h"
#include "view/page_plain_text.h"
#include "view/page_text.h"

std::string cut_utf16_units(std::string_view text, size_t units) {
    size_t used = 0, i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the character's length; a stray continuation byte counts as one byte
        // and one unit, so malformed text still advances.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A sequence cut off by the end of the text is shortened to what is left, which keeps `i`
        // within the text.
        if (i + len > text.size()) len = text.size() - i;
        size_t need = len == 4 ? 2 : 1;  // a character past U+FFFF takes a surrogate pair
        // With 3 units, "ab" and an emoji stop here: 2 used + 2 needed is 4, so "ab" is returned.
        if (used + need > units) break;
        used += need;
        i += len;
    }
    return std::string(text.substr(0, i));
}

std::string reply_address(const std::string& header) {
    std::string address = bare_address(header);
    size_t comma = address.find(',');
    if (comma != std::string::npos) address.resize(comma);
    return trim_spaces_tabs(address);
}

std::string reply_subject(const std::string& subject, bool skrit) {
    // Decoding comes before the "re:" test, so a prefix inside an encoded word is found and not
    // doubled.
    std::string text = trim_spaces_tabs(decode_encoded_words(subject));
    if (text.empty())
        text = "Re:";
    else if (!starts_with_nocase(text, "re:"))
        text = "Re: " + text;
    // Cut last, so the added "Re: " counts towards the 120 units.
    if (skrit) text = cut_utf16_units(text, 120);
    return text;
}

std::string quote_body(const Letter& letter, bool skrit) {
    // an HTML letter is quoted by its own text part when it has one, else by the text of its HTML
    // as the plain-text box reads it
    const bool html = looks_like_html(letter.body);
    const bool has_text_part = letter.text_part.find_first_not_of(" \t\r\n") != std::string::npos;
    const std::string text = !html ? letter.body.str() : has_text_part ? letter.text_part : page_to_plain_text(letter.body);
    size_t last = text.find_last_not_of(" \t\r\n");
    if (last == std::string::npos) return "";
    std::string body;
    body.reserve(last + 1);
    // CR is dropped so that lines split at LF alone; the loop below ends each quoted line with CR
    // LF again.
    for (size_t i = 0; i <= last; ++i)
        if (text[i] != '\r') body += text[i];
    std::string quote = "\r\n\r\n";
    std::string name = sender_display_name(letter.outgoing || letter.sent_copy ? letter.to : letter.from);
    if (!name.empty()) quote += name + " wrote:\r\n";
    const size_t limit = skrit ? 1800 : 4000;
    size_t start = 0;
    // For "a\n\nb" the starts are 0, 2 and 3, the empty line giving a bare "> "; the next start,
    // 5, is past the size of 4 and ends the loop.
    while (start <= body.size()) {
        size_t end = body.find('\n', start);
        if (end == std::string::npos) end = body.size();
        quote += "> " + body.substr(start, end - start) + "\r\n";
        // Tested after a whole line is added, heading included, so the quote can pass the limit by
        // part of a line.
        if (quote.size() > limit) {
            quote += "> ...\r\n";
            break;
        }
        start = end + 1;
    }
    return quote;
}

std::optional<Draft> make_draft(const DraftInput& in, const DraftBinding& bound, const std::string& new_id,
                                const std::string& saved) {
    Draft d;
    d.id = bound.id.empty() ? new_id : bound.id;
    d.to = in.to;
    d.cc = in.cc;
    d.cal_date = in.cal_date;
    d.cal_sub = in.cal_sub;
    d.subject = in.subject;
    d.body = in.body;
    // A sats field that is present wins even when empty; only a window without one keeps the bound
    // amount.
    d.sats = in.sats_field ? *in.sats_field : bound.sats;
    d.origin = in.chosen_origin.empty() ? bound.origin : in.chosen_origin;
    if (!in.skrit_layout) d.files = in.files;
    // Sats, origin and cal_sub don't count: with only those filled there is no draft.
    if (d.to.empty() && d.cc.empty() && d.subject.empty() && d.body.empty() && d.cal_date.empty() &&
        d.files.empty())
        return std::nullopt;
    d.saved = saved;
    return d;
}

DraftBinding store_draft(std::vector<Draft>& drafts, const Draft& draft, bool skrit_layout) {
    Draft* stored = nullptr;
    for (Draft& d : drafts)
        if (d.id == draft.id) {
            // Both are taken out first because the assignment below overwrites the whole record.
            bool ticked = d.ticked;
            std::vector<std::string> files = d.files;
            d = draft;
            d.ticked = ticked;
            if (skrit_layout) d.files = std::move(files);
            stored = &d;
            break;
        }
    if (!stored) {
        drafts.push_back(draft);
        // Taken after push_back, which may move the records to new memory.
        stored = &drafts.back();
    }
    return {stored->id, stored->sats, stored->origin, stored->cc, stored->cal_date, stored->cal_sub};
}

// The pointer leads into the vector and holds only until the list is changed.
const Draft* find_draft(const std::vector<Draft>& drafts, const std::string& id) {
    for (const Draft& d : drafts)
        if (d.id == id) return &d;
    return nullptr;
}

bool opener_loses_text(const WriteTexts& shown, const Draft* bound, bool reply, const std::string& to) {
    if (!reply && to.empty()) return false;
    Draft none;
    // Without a bound draft every field is compared with an empty one, so any text counts as
    // unsaved. A field the user has emptied is no loss.
    const Draft& kept = bound ? *bound : none;
    if (shown.cal_date != kept.cal_date && !shown.cal_date.empty()) return true;
    if (shown.cal_sub != kept.cal_sub && !shown.cal_sub.empty()) return true;
    if (shown.files != kept.files && !shown.files.empty()) return true;
    if (!reply) return !shown.to.empty() && shown.to != to && shown.to != kept.to;
    auto lost = [](const std::string& now, const std::string& saved) { return !now.empty() && now != saved; };
    return lost(shown.to, kept.to) || lost(shown.cc, kept.cc) || lost(shown.subject, kept.subject) ||
           lost(shown.body, kept.body);
}
