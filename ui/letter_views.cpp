/*
 * Filters the stored letters into the rows a box shows, orders them, and keeps the copied lists
 * behind boxes 3 to 6. view_rows runs each letter through letter_in_view and sorts the surviving
 * indexes with order_before, while the Sent, filed and Drafts builders fill lists of their own
 * that current_view_letters then hands out. Those lists hold copies, so a mark changed on a row
 * must be carried back by the sync and spread functions, or the next rebuild loses it. The
 * overloads without a context read the global list state.
 */
#include "ui/letter_views.h"

#include <algorithm>

#include "core/app_state.h"
#include "core/text_helpers.h"
#include "ui/letter_dates.h"
#include "core/search_list.h"
#include "ui/view_state.h"
#include "paymail/identity_helpers.h"
#include "wallet/session_ops.h"

namespace {

bool is_mine(const ViewContext& ctx, const std::string& address) { return ctx.is_pay_as && ctx.is_pay_as(address); }

// An empty shelf is required, so a sent letter that is filed in a folder or archived leaves the
// Sent list.
bool passes_sent_test(const Letter& l) {
    return !l.trashed && !l.archived && l.shelf.empty() && (l.sent_copy || l.outgoing);
}

uint64_t letter_size(const Letter& l) {
    uint64_t size = l.body.size();
    // A size of zero or below adds nothing; cast to unsigned, a negative one would wrap and make
    // the letter the largest of all.
    for (const Attachment& a : l.attachments)
        if (a.size > 0) size += static_cast<uint64_t>(a.size);
    return size;
}

// Size, then time (unreadable dates count as the oldest), then uid, then list position.
bool order_before(const Letter& la, const Letter& lb, int64_t ta, int64_t tb, uint64_t a, uint64_t b, int sort) {
    // Sorts 2 and 3 count as descending too, so letters of equal size fall back to newest first,
    // even under smallest first.
    bool descending = sort != 1;
    if (sort == 2 || sort == 3) {
        uint64_t sa = letter_size(la), sb = letter_size(lb);
        if (sa != sb) return sort == 2 ? sa > sb : sa < sb;
    }
    if (ta != tb) return descending ? ta > tb : ta < tb;
    uint64_t ua = letter_uid_number(la.uid), ub = letter_uid_number(lb.uid);
    if (ua != ub) return descending ? ua > ub : ua < ub;
    // std::sort does not keep equal elements in place, so the position settles the last tie; two
    // different indexes never compare equal.
    return descending ? a > b : a < b;
}

}  // namespace

bool letter_in_view(const Letter& l, const ViewContext& ctx) {
    // Decided by the folder mark alone, before the mode and wallet tests, so drafts are listed in
    // Skrit mode and without a wallet.
    if (ctx.box == 4) return l.folder == "draft";
    if (l.folder == "draft") return false;
    // Without a ready wallet Skrit mode lists nothing, and Skrit letters stay hidden in e-mail
    // mode as well.
    if ((ctx.skrit_mode || is_skrit(l)) && !ctx.wallet_ready) return false;
    if (ctx.skrit_mode && is_skrit(l)) {
        bool to_me = is_mine(ctx, l.to);
        bool from_me = is_mine(ctx, l.from) || is_mine(ctx, l.home);
        bool wide = ctx.search_shown || ctx.box == 2 || ctx.box == 5 || ctx.box == 6;
        // Sent wants a Skrit from one of the user's addresses, the inbox and the held box want one
        // to them. Trash, archive, folders and search hold both directions, so there either side
        // is enough.
        bool goes_on = ctx.box == 3 ? from_me : (to_me || (wide && from_me));
        if (!goes_on) return false;
    }
    // A search looks past the box: archived, filed and held letters are listed too, and just the
    // trashed ones are left out.
    if (ctx.search_shown) return !l.trashed;
    switch (ctx.box) {
    case 5:
        return l.archived && !l.trashed;
    case 6:
        return !l.archived && !l.trashed && !l.shelf.empty() && l.shelf == ctx.shelf_id;
    case 3:
        return passes_sent_test(l) && is_skrit(l) == ctx.skrit_mode;
    case 2:
        // The trash mark outranks the others. An archived letter that is trashed shows here and
        // not in box 5, and an archived letter with a shelf shows in box 5 and not in its folder.
        return l.trashed;
    default:
        break;
    }
    if (l.trashed || l.archived || !l.shelf.empty()) return false;
    if (ctx.box == 1) return l.held && !l.sent_copy;
    bool mine = l.outgoing || l.sent_copy;
    // The user's own letters stay out of the inbox, except a Skrit sent to one of the user's own
    // addresses, which belongs in both Sent and the inbox.
    if (mine && !(is_skrit(l) && is_mine(ctx, l.to))) return false;
    // Filters 1 and 2 narrow to unread letters in Skrit mode alone; in e-mail mode they fall
    // through to the plain test for letters that are not held.
    if (ctx.skrit_mode && (ctx.pull == 1 || ctx.pull == 2)) return !l.held && l.unread;
    if (ctx.pull == 4) return l.flagged;
    if (ctx.pull == 5) return l.favourite;
    if (ctx.pull == 6) {
        // Matched as a lower-cased substring, so "High" and "URGENT" both count, as does a value
        // with other text around the word.
        std::string p = lower_copy(l.precedence);
        return l.high_pri || p.find("high") != std::string::npos || p.find("urgent") != std::string::npos;
    }
    return !l.held;
}

// Both indexes must lie inside the list, as nothing checks them. Each call reads both dates again;
// view_rows sorts with dates read beforehand instead.
bool letter_order(const std::vector<Letter>& list, uint64_t a, uint64_t b, int sort_order) {
    return order_before(list[a], list[b], letter_time(list[a]), letter_time(list[b]), a, b, sort_order);
}

// The result holds positions in `list`, not letters, so it goes stale as soon as that list gains,
// loses or moves an element.
std::vector<uint64_t> view_rows(const std::vector<Letter>& list, const ViewContext& ctx, int sort_order) {
    std::vector<uint64_t> rows;
    for (uint64_t i = 0; i < list.size(); ++i)
        if (letter_in_view(list[i], ctx)) rows.push_back(i);
    // Drafts ignore `sort_order`: the draft stored last comes first.
    if (ctx.box == 4) {
        std::reverse(rows.begin(), rows.end());
    } else {
        // The dates are read once per letter, not once per comparison.
        std::vector<int64_t> times(list.size(), 0);
        // `times` is as long as the list so that it can be indexed by letter position; entries of
        // letters that are not listed stay 0 and are not read.
        for (uint64_t i : rows) times[i] = letter_time(list[i]);
        std::sort(rows.begin(), rows.end(), [&](uint64_t a, uint64_t b) {
            return order_before(list[a], list[b], times[a], times[b], a, b, sort_order);
        });
    }
    return rows;
}

// The first letter picks the test. When it has a Message-ID that alone decides, with no fallback
// to the uid; when it has none, the uid and folder decide even if the second letter has a
// Message-ID. The argument order therefore matters.
bool same_letter(const Letter& a, const Letter& b) {
    if (!a.message_id.empty()) return a.message_id == b.message_id;
    return !a.uid.empty() && a.uid == b.uid && folder_or_inbox(a.folder) == folder_or_inbox(b.folder);
}

std::vector<Letter> make_sent_view(bool skrit, const std::vector<Letter>& skrit_list,
                                   const std::vector<Letter>& sent_list, const std::vector<Letter>& live) {
    std::vector<Letter> view;
    if (skrit) {
        for (const Letter& l : skrit_list)
            if (passes_sent_test(l) && is_skrit(l)) view.push_back(l);
        return view;
    }
    for (const Letter& l : sent_list)
        if (passes_sent_test(l) && !is_skrit(l)) view.push_back(l);
    for (const Letter& l : live) {
        // A live letter without a Message-ID could not be told from its copy in `sent_list`, so it
        // is left out rather than risk a double row.
        if (!passes_sent_test(l) || is_skrit(l) || l.message_id.empty()) continue;
        // The search covers the growing view, so two live letters with one Message-ID add a single
        // row.
        bool known = std::any_of(view.begin(), view.end(),
                                 [&](const Letter& v) { return v.message_id == l.message_id; });
        if (!known) view.push_back(l);
    }
    return view;
}

std::vector<Letter> make_drafts_view(const std::vector<Draft>& list) {
    std::vector<Letter> view;
    view.reserve(list.size());
    for (const Draft& d : list) {
        Letter l = init_letter();
        // The draft's id travels as the Message-ID; sync_draft_tick uses it to find the stored
        // draft again.
        l.message_id = d.id;
        l.to = d.to;
        l.subject = d.subject;
        l.body = d.body;
        l.date = d.saved;
        l.folder = "draft";
        l.outgoing = true;
        l.unread = false;
        l.body_fetched = true;
        l.ticked = d.ticked;
        view.push_back(std::move(l));
    }
    return view;
}

void add_to_filed_view(std::vector<Letter>& view, const Letter& l, const ViewContext& ctx) {
    if (is_skrit(l) != ctx.skrit_mode) return;
    if (!letter_in_view(l, ctx)) return;
    // The first copy added wins. build_filed_view adds live letters before sent ones, so a letter
    // in both lists is shown from the live list.
    for (const Letter& v : view)
        if (same_letter(v, l)) return;
    view.push_back(l);
}

ViewContext current_view_context() {
    ViewContext ctx;
    ctx.box = current_box;
    ctx.skrit_mode = skrit_mode;
    ctx.search_shown = search_list_shown;
    ctx.shelf_id = open_shelf_id;
    ctx.pull = pull;
    ctx.wallet_ready = tw_vorn_is_ready();
    ctx.is_pay_as = [](const std::string& a) { return is_pay_as_address(a); };
    return ctx;
}

bool letter_in_view(const Letter& letter) { return letter_in_view(letter, current_view_context()); }

bool letter_order(uint64_t a, uint64_t b) { return letter_order(current_view_letters(), a, b, sort); }

void build_sent_view() { sent_view = make_sent_view(skrit_mode, skrit_letters, sent_letters, live_letters); }

void build_drafts_view() { drafts_view = make_drafts_view(drafts); }

void add_to_filed_view(const Letter& letter) { add_to_filed_view(filed_view, letter, current_view_context()); }

void build_filed_view() {
    filed_view.clear();
    // Taken once, so that every letter of the rebuild is judged by the same state.
    ViewContext ctx = current_view_context();
    if (skrit_mode) {
        for (const Letter& l : skrit_letters) add_to_filed_view(filed_view, l, ctx);
        return;
    }
    for (const Letter& l : live_letters) add_to_filed_view(filed_view, l, ctx);
    for (const Letter& l : sent_letters) add_to_filed_view(filed_view, l, ctx);
}

// Boxes 0 to 2 get the stored list itself, so a change made through the reference is already
// stored; boxes 3 to 6 get a list of copies. Rebuilding a view invalidates pointers into it.
std::vector<Letter>& current_view_letters() {
    switch (current_box) {
    case 3:
        return sent_view;
    case 4:
        return drafts_view;
    case 5:
    case 6:
        return filed_view;
    default:
        return skrit_mode ? skrit_letters : live_letters;
    }
}

// A Skrit is found by Message-ID, an e-mail by uid and folder, and the first match ends the
// search. E-mail marks reach `sent_letters` alone; live_letters is left to spread_filing and
// spread_tick.
void sync_letter_flags(const Letter& v) {
    if (is_skrit(v)) {
        for (Letter& l : skrit_letters) {
            if (v.message_id.empty() || l.message_id != v.message_id) continue;
            l.ticked = v.ticked, l.trashed = v.trashed, l.archived = v.archived, l.shelf = v.shelf;
            l.cal_date = v.cal_date, l.cal_sub = v.cal_sub, l.cal_asked = v.cal_asked, l.unread = v.unread;
            return;
        }
        return;
    }
    for (Letter& l : sent_letters) {
        if (v.uid.empty() || l.uid != v.uid || folder_or_inbox(l.folder) != folder_or_inbox(v.folder)) continue;
        l.ticked = v.ticked, l.trashed = v.trashed, l.archived = v.archived, l.shelf = v.shelf;
        l.cal_date = v.cal_date, l.cal_sub = v.cal_sub, l.cal_asked = v.cal_asked;
        // A body read into the copy goes back as well, so a rebuilt view does not lose it.
        l.body = v.body, l.text_part = v.text_part, l.body_fetched = v.body_fetched;
        return;
    }
}

// One letter can stand in several stored lists, so the loops do not stop at the first match;
// otherwise a filed letter would still show as unfiled from another list.
void spread_filing(const Letter& v) {
    for (std::vector<Letter>* list : {&live_letters, &sent_letters, &skrit_letters, &parked_letters})
        for (Letter& l : *list)
            if (same_letter(v, l)) {
                l.archived = v.archived, l.shelf = v.shelf, l.held = v.held, l.trashed = v.trashed;
                l.cal_date = v.cal_date, l.cal_sub = v.cal_sub, l.cal_asked = v.cal_asked;
            }
}

void sync_draft_tick(const Letter& v) {
    for (Draft& d : drafts)
        if (d.id == v.message_id) {
            d.ticked = v.ticked;
            return;
        }
}

void spread_tick(const Letter& v) {
    for (std::vector<Letter>* list : {&live_letters, &sent_letters, &skrit_letters, &parked_letters})
        for (Letter& l : *list)
            if (same_letter(v, l)) l.ticked = v.ticked;
}

// Returns the row, not the list index: with rows {7, 4}, the letter at index 4 gives 1. `selected`
// must outlive the rebuild, so it cannot point into a list that was refilled.
int row_of_letter(const std::vector<Letter>& list, const std::vector<uint64_t>& rows, const Letter* selected) {
    if (!selected) return -1;
    for (size_t r = 0; r < rows.size(); ++r)
        if (rows[r] < list.size() && same_letter(list[rows[r]], *selected)) return static_cast<int>(r);
    return -1;
}
