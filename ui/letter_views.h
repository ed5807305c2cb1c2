// The model behind the letter list: which letters a box shows under the current mode and filter,
// their order, the view lists of the Sent, Drafts, Archive and folder boxes, and the identity of one
// letter across lists. Plain functions over letters; the forms without a context read the list
// state below and the stored lists, so they run on the UI thread under state_mutex.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/letter.h"
#include "core/records.h"

// List state of the main window (UI thread; not saved). `skrit_mode`, `pull` and `sort` are the
// saved settings of core/app_state.h.
inline std::string open_shelf_id;           // folder shown in box 6; empty otherwise
inline std::vector<uint64_t> row_map;       // list row -> index in current_view_letters()
inline std::vector<Letter> sent_view;       // copies shown in box 3
inline std::vector<Letter> filed_view;      // copies shown in boxes 5 and 6
inline std::vector<Letter> drafts_view;     // rows of box 4, built from `drafts`

// What decides whether a letter is listed.
struct ViewContext {
    int box = 0;                 // current_box: 0 inbox .. 6 one folder
    bool skrit_mode = false;
    bool search_shown = false;   // search results stand in the live list
    std::string shelf_id;        // open_shelf_id
    int pull = 0;                // the list filter 0..6
    bool wallet_ready = false;   // tw_vorn_is_ready
    std::function<bool(const std::string&)> is_pay_as;  // is_pay_as_address; null: never
};

// The box filter for one letter.
bool letter_in_view(const Letter& letter, const ViewContext& ctx);
bool letter_in_view(const Letter& letter);

// True when list[a] goes before list[b] under `sort` (0 newest, 1 oldest, 2 largest, 3 smallest
// first). A total order: ties fall to the uid and then to the list position.
bool letter_order(const std::vector<Letter>& list, uint64_t a, uint64_t b, int sort);
bool letter_order(uint64_t a, uint64_t b);

// Indexes of the listed letters of `list` in row order (drafts in reverse, else `letter_order`).
std::vector<uint64_t> view_rows(const std::vector<Letter>& list, const ViewContext& ctx, int sort);

// Equal non-empty Message-IDs, else equal non-empty uids in the same folder ("" counts as "INBOX").
bool same_letter(const Letter& a, const Letter& b);

// View builders over explicit lists (the forms without arguments fill the globals above).
std::vector<Letter> make_sent_view(bool skrit_mode, const std::vector<Letter>& skrit,
                                   const std::vector<Letter>& sent, const std::vector<Letter>& live);
std::vector<Letter> make_drafts_view(const std::vector<Draft>& drafts);
void add_to_filed_view(std::vector<Letter>& view, const Letter& letter, const ViewContext& ctx);
void build_sent_view();
void build_drafts_view();
void add_to_filed_view(const Letter& letter);
// Empties filed_view and fills it from the stored lists of the current mode.
void build_filed_view();

// The context of the current list state.
ViewContext current_view_context();
// The list behind current_box (view_state.h).
std::vector<Letter>& current_view_letters();

// Write-through of a copy's marks to the stored letters.
void sync_letter_flags(const Letter& copy);
void spread_filing(const Letter& copy);
void sync_draft_tick(const Letter& copy);
// Gives `ticked` of the copy to every stored letter that is the same letter.
void spread_tick(const Letter& copy);

// The row to select after a rebuild: the row of the letter that was selected (`same_letter`), or
// -1 when it left the view or none was selected.
int row_of_letter(const std::vector<Letter>& list, const std::vector<uint64_t>& rows, const Letter* selected);
