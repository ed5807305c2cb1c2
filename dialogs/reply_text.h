// The texts of a reply and the draft records of the write window. Pure functions over records;
// any thread, no lock (the caller holds state_mutex around the drafts list).
#pragma once

#include "core/letter.h"
#include "core/records.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The address to answer: the bare address of the header value, cut before the first comma, trimmed
// of spaces and tabs.
std::string reply_address(const std::string& header);
// "Re: " before the decoded, trimmed subject unless it begins with "re:" in any case; an empty
// subject gives "Re:". In Skrit mode cut to 120 UTF-16 units, never inside a character.
std::string reply_subject(const std::string& subject, bool skrit);
// The quoted body: the body's text (for an HTML body its text_part, else page_to_plain_text of it),
// blanks at its end dropped;
// empty when no text is left; else CR LF CR LF, "<name> wrote:" when the sender has a display name,
// and "> " lines, stopped by "> ..." once past 4,000 bytes (1,800 in Skrit).
std::string quote_body(const Letter& letter, bool skrit);

// The text cut to at most `units` UTF-16 code units at a character boundary.
std::string cut_utf16_units(std::string_view text, size_t units);

// What the write window holds when a draft is saved.
struct DraftInput {
    std::string to, cc, cal_date, cal_sub, subject, body;
    std::optional<std::string> sats_field;  // absent when the window has no sats field
    std::string chosen_origin;              // the selected ordinal, empty for "(none)"
    std::vector<std::string> files;         // the e-mail layout's file paths
    bool skrit_layout = false;
};
// The write window's binding to a draft.
struct DraftBinding {
    std::string id, sats, origin, cc, cal_date, cal_sub;
};

// The draft to save, or nothing when there is nothing worth saving ("Nothing to save.").
// `new_id` is used when the window is bound to no draft; `saved` is the save time.
std::optional<Draft> make_draft(const DraftInput& in, const DraftBinding& bound, const std::string& new_id,
                                const std::string& saved);
// Puts the draft into the list: replaces the one with the same id (keeping its ticked flag and, for
// a Skrit layout save, its files) or appends it. Returns the stored draft's binding.
DraftBinding store_draft(std::vector<Draft>& drafts, const Draft& draft, bool skrit_layout);
// The draft with this id, byte for byte; null when none.
const Draft* find_draft(const std::vector<Draft>& drafts, const std::string& id);

// What an open write window holds, for the question before an opener replaces it.
struct WriteTexts {
    std::string to, cc, subject, body, cal_date, cal_sub;
    std::vector<std::string> files;
};
// True when the opener would throw away what the bound draft (null: none) does not keep: a reply
// replaces To, CC, subject and letter, an opener with an address replaces To; both empty the
// calendar fields and the file list. An opener with neither only raises the window.
bool opener_loses_text(const WriteTexts& shown, const Draft* bound, bool reply, const std::string& to);
