/*
 * Works out where each control goes and whether it shows, from plain numbers alone.
 * compute_main_layout goes from top to bottom: title bar, header band, left column, letter list,
 * letter view, bottom row, each taking its edges from what was placed before it. The action strip
 * it returns becomes input to compute_action_bar, which chooses the letter buttons and their texts
 * and lines them up group by group with place_button_row. Fixed distances are written for 96 DPI
 * and scaled, while the client size, title-bar height and saved list width arrive in real pixels.
 */
#include "ui/main_layout.h"
#include "ui/main_window_ids.h"

#include <algorithm>

namespace {

// Both methods create the map entry on first mention, so they can be called in either order for
// one id. Each fills only its own half; the other stays unset, which tells layout_main_window to
// leave that aspect of the control alone.
struct Placer {
    MainLayout& out;
    void place(int id, int x, int y, int w, int h) { out.controls[id].rect = ui_rect_xywh(x, y, w, h); }
    void show(int id, bool shown) { out.controls[id].visible = shown; }
};

}  // namespace

MainLayout compute_main_layout(const MainLayoutInput& in) {
    MainLayout out;
    Placer p{out};
    auto s = [&](int n) { return scale_px(n, in.dpi); };
    const int W = in.width, H = in.height;
    const int M = s(16), G = s(8), B = s(32);
    const int tbh = in.title_bar_h;
    const bool boxes = !in.compose_mode;
    const bool held_box = in.current_box == 1;

    // Title bar: settings and Connect sit left of the caption buttons.
    int cl = in.caption_buttons.left;
    // Caption buttons that are empty or lie outside the right two thirds of the window are
    // replaced by a reserve of 146. With W = 1094 at 96 DPI that gives cl = 948, so settings spans
    // 904 to 940 and Connect 772 to 896.
    if (in.caption_buttons.empty() || cl <= W / 3 || cl >= W) cl = W - s(146);
    p.place(main_id::settings, cl - G - s(36), tbh - s(36), s(36), s(36));
    p.place(main_id::connect, cl - G - s(124) - s(36) - G, tbh - s(2) - B, s(124), B);

    // Visibility of the fixed controls.
    for (int id : {main_id::inbox, main_id::calendar, main_id::compose}) p.show(id, true);
    for (int id : {main_id::filter_sort, main_id::sent, main_id::held, main_id::trash, main_id::archive,
                   main_id::folders, main_id::filter_rules})
        p.show(id, boxes);
    for (int id : {main_id::write, main_id::reply, main_id::drafts, main_id::save_draft}) p.show(id, in.compose_mode);
    p.show(main_id::held_whitelist, boxes && held_box);
    p.show(main_id::restore_held, boxes && held_box);
    // An open but empty shelf list hides the list box and keeps "New folder", so that a first
    // folder can still be made.
    p.show(main_id::folder_list, boxes && in.shelves_open && in.shelf_count > 0);
    p.show(main_id::new_folder, boxes && in.shelves_open);
    p.show(main_id::search, !in.skrit_mode);

    // Header band: logo and account box at the right, the two rows of buttons centred.
    const int bt = tbh + s(8);
    const int bb = bt + s(84);
    const int br = std::max(W - M, M);
    out.logo_rect = ui_rect_xywh(W - s(102), bt + s(18), s(48), s(48));
    const int x0 = W - s(300);
    out.account_label_rect = ui_rect_xywh(x0, bt + s(6), s(190), B);
    p.place(main_id::account, x0, bt + s(44), s(190), s(160));

    // The rows are centred, pushed left off the account side, then held at least 420 from the
    // margin for the identity text. The last step wins: at W = 1094 and 96 DPI outside skrit mode,
    // centring gives 328 but rx becomes 436. Contacts then ends at 786, 8 short of the account box
    // at 794.
    const int row_w = std::max(s(304), in.skrit_mode ? s(300) : s(438));
    int rx = M + (br - row_w - M) / 2;
    if (W - s(270) < rx + row_w) rx = W - s(270) - row_w;
    rx = std::max(rx, M + s(420));
    out.identity_text_right = rx - G;

    const int y1 = bt + s(6);
    p.place(main_id::refresh, rx - s(38), y1, B, B);
    p.place(main_id::email_mode, rx, y1, s(90), B);
    p.place(main_id::skrit_mode, rx + s(98), y1, s(90), B);
    p.place(main_id::calendar, rx + s(196), y1, s(108), B);
    const int y2 = bt + s(44);
    if (boxes) p.place(main_id::filter_sort, rx - s(38), y2, B, B);
    p.place(main_id::print, rx, y2, s(92), B);
    // Skrit mode has no search, so Contacts moves into its slot: 100 instead of 238, which is 100
    // + 130 + a gap of 8.
    if (!in.skrit_mode) p.place(main_id::search, rx + s(100), y2, s(130), B);
    p.place(main_id::contacts, in.skrit_mode ? rx + s(100) : rx + s(238), y2, s(112), B);

    // Left column, one row every 40.
    const int t = bb + s(10);
    const int col_w = s(132);
    auto row_y = [&](int row) { return t + row * s(40); };
    // The order of ids here is the order on screen, since a control's row is its index. Adding or
    // moving an entry shifts all rows below it.
    std::vector<int> column = {main_id::compose};
    if (in.compose_mode) {
        column.insert(column.end(),
                      {main_id::inbox, main_id::write, main_id::reply, main_id::drafts, main_id::save_draft});
    } else {
        column.insert(column.end(), {main_id::inbox, main_id::sent, main_id::held});
        if (held_box) column.insert(column.end(), {main_id::held_whitelist, main_id::restore_held});
        column.insert(column.end(), {main_id::trash, main_id::archive});
    }
    column.insert(column.end(), {main_id::select_all, main_id::deselect_all, main_id::delete_selected});
    for (size_t i = 0; i < column.size(); ++i) p.place(column[i], M, row_y(static_cast<int>(i)), col_w, B);

    if (boxes) {
        // Must match the index of archive in the column above: compose, inbox, sent, held, trash,
        // archive makes 5, and the two held-box buttons push it to 7. The three selection buttons
        // take the next three rows, so the block below starts at least four rows further down.
        const int archive_row = held_box ? 7 : 5;
        const int a = row_y(archive_row);
        const int f = a + (in.shelf_count > 0 ? s(160) : s(200)) + G;
        p.place(main_id::filter_rules, M, f, col_w, s(46));
        p.place(main_id::folders, M, f + s(54), col_w, B);
        if (in.shelves_open) {
            if (in.shelf_count > 0) {
                // Grows by 24 per shelf and stops at six: 3 shelves give 72, while 6 or 9 give 144
                // at 96 DPI. "New folder" follows the list's actual height.
                int list_h = s(24) * std::min(in.shelf_count, 6);
                p.place(main_id::folder_list, M, f + s(94), col_w, list_h);
                p.place(main_id::new_folder, M, f + s(94) + list_h + G, col_w, B);
            } else {
                p.place(main_id::new_folder, M, f + s(94), col_w, B);
            }
        }
    }

    // Letter list.
    const int lx = M + col_w + G;
    // The 88 kept free is the gap (8), the paging row (32), and the Close button with its margin
    // (32 + 16). The paging row thus ends at H - 48, just where Close begins. A low window stops
    // shrinking the list at 120.
    const int lh = std::max(H - t - s(88), s(120));
    int lw = in.list_w < 1 ? s(380) : in.list_w;
    // The order of the limits matters, as the last one wins. At W = 1094 and 96 DPI, lx is 156 and
    // the upper limit 642, so a saved 900 becomes 642 and a saved 100 becomes 220. At W = 600 only
    // 148 would remain, and the final 180 takes precedence over room for the view.
    lw = std::max(lw, s(220));
    lw = std::min(lw, W - lx - M - s(280));
    lw = std::max(lw, s(180));
    out.list_item_height = s(58);
    p.place(main_id::letter_list, lx, t, lw, lh);

    // Paging controls only where the list pages.
    const bool paged_box = in.current_box != 4 && in.current_box != 5 && in.current_box != 6;
    const bool paged_pull = in.pull != 4 && in.pull != 5 && in.pull != 6;
    out.paging_shown = !in.skrit_mode && paged_box && paged_pull;
    for (int id : {main_id::reload, main_id::older_page, main_id::newer_page, main_id::page_size})
        p.show(id, out.paging_shown);

    // Splitter, chip strip, action strip and the letter view.
    out.splitter_rect = {lx + lw, t, lx + lw + s(10), t + lh};
    const int vx = lx + lw + s(10);
    const int vw = std::max(W - vx - M, s(160));
    const int strip_h = in.has_attachments ? s(36) : 0;
    out.attachment_strip_rect = ui_rect_xywh(vx, t, vw, strip_h);
    // The strips are taken from the top of the view, whose bottom stays level with the list.
    // Attachments and a selected letter together lower its top by 76 at 96 DPI. Without a
    // selection action_strip_rect stays empty, which makes compute_action_bar place nothing.
    int view_top = t + strip_h;
    if (in.letter_selected) {
        out.action_strip_rect = ui_rect_xywh(vx, view_top, vw, s(40));
        view_top += s(40);
    }
    out.view_rect = {vx, view_top, vx + vw, t + lh};
    // Hidden here first because it depends on the letter; compute_action_bar decides on it
    // afterwards.
    p.show(main_id::add_to_calendar, false);
    // Both windows get the same rectangle, since show_view_area shows one in place of the other.
    out.controls[main_id::text_view].rect = out.view_rect;
    out.controls[kViewHostId].rect = out.view_rect;

    // Bottom row: paging controls, then the status line.
    const int yb = t + lh + G;
    int sx = lx;
    if (out.paging_shown) {
        p.place(main_id::reload, lx + M, yb, B, B);
        p.place(main_id::older_page, lx + s(56), yb, s(36), B);
        p.place(main_id::page_size, lx + s(100), yb, s(88), s(160));
        p.place(main_id::newer_page, lx + s(196), yb, s(36), B);
        sx = lx + s(248);
    }
    p.place(main_id::status_line, sx, yb, W - sx - M, B);
    p.place(main_id::close, (W - s(120)) / 2, H - B - M, s(120), B);
    return out;
}

// Filters first and places second, because the last button kept must be known to get end_gap
// instead of gap. Three squares of 32 from x = 8 with gaps 6 and 20 land at 8, 46 and 84 and leave
// x at 136. If none is kept, x does not move, so an empty group leaves no hole.
std::vector<std::pair<int, UiRect>> place_button_row(const std::vector<int>& ids, const std::function<bool(int)>& keep,
                                                     int& x, int y, int size, int gap, int end_gap) {
    std::vector<std::pair<int, UiRect>> out;
    for (int id : ids) {
        if (out.size() == 8) break;
        if (keep(id)) out.push_back({id, {}});
    }
    for (size_t i = 0; i < out.size(); ++i) {
        out[i].second = ui_rect_xywh(x, y, size, size);
        x += size + (i + 1 == out.size() ? end_gap : gap);
    }
    return out;
}

// Visibility and text are settled for every button before any is placed. Missing controls and an
// empty strip affect only the rectangles.
ActionBar compute_action_bar(const ActionBarInput& in, const std::function<bool(int)>& exists) {
    const bool sel = in.selected;
    const bool drafts = in.current_box == 4;
    const bool found = sel && in.letter_found;
    // Without a letter the letter-dependent texts take their plain forms.
    const bool held = found && in.held, flagged = found && in.flagged, fav = found && in.favourite;
    const bool hipri = found && in.high_pri, archived = found && in.archived;

    std::map<int, std::pair<bool, std::wstring>> state;
    state[main_id::reply_letter] = {sel && !drafts, L"Reply"};
    state[main_id::print_letter] = {sel, L"Print"};
    state[main_id::delete_letter] = {sel, in.current_box == 2 ? L"Restore" : L"Delete"};
    // Needs the letter itself, not just a selection, because its marks decide: outgoing letters,
    // sent copies and drafts cannot be held.
    state[main_id::move_to_held] = {found && !in.outgoing && !in.sent_copy && in.folder != "draft" && !drafts,
                   held ? L"Restore to inbox" : L"Move to Held"};
    state[main_id::whitelist_sender] = {sel && !drafts, L"Held whitelist"};
    state[main_id::held_respond] = {sel && in.current_box == 1 && !in.skrit_mode && found && in.folder != "skrit",
                                    L"Held Respond"};
    state[main_id::flag] = {sel && !drafts, flagged ? L"Unflag" : L"Flag"};
    state[main_id::favourite] = {sel && !drafts, fav ? L"Remove from favourites" : L"Add to favourites"};
    state[main_id::high_priority] = {sel && !drafts, hipri ? L"Clear high priority" : L"Mark high priority"};
    state[main_id::archive_letter] = {sel && !drafts && found && in.folder != "draft",
                                      archived ? L"Restore" : L"Archive"};
    state[main_id::add_to_calendar] = {sel && in.calendar_offer, L"Add to calendar"};

    ActionBar bar;
    bar.archive_caption = archived ? L"Restore" : L"";
    std::map<int, UiRect> rects;
    if (!in.action_strip.empty()) {
        auto s = [&](int n) { return scale_px(n, in.dpi); };
        const int d = s(32);
        int x = in.action_strip.left + s(8);
        const int y = in.action_strip.top + (in.action_strip.height() - d) / 2;
        auto keep = [&](int id) { return exists(id) && state[id].first; };
        // Archive comes first on the strip although it is near the end of kActionBarIds. It widens
        // from 32 to 78 to fit its caption on an archived letter, moving the groups after it to
        // the right.
        if (keep(main_id::archive_letter)) {
            int w = archived ? s(78) : d;
            rects[main_id::archive_letter] = ui_rect_xywh(x, y, w, d);
            x += w + s(20);
        }
        // x is passed on by reference, so each group starts where the previous one ended, 20
        // apart, with 6 between buttons inside a group.
        for (const std::vector<int>& group :
             {std::vector<int>{main_id::add_to_calendar, main_id::reply_letter, main_id::print_letter,
                               main_id::delete_letter},
              std::vector<int>{main_id::move_to_held, main_id::whitelist_sender, main_id::held_respond},
              std::vector<int>{main_id::flag, main_id::favourite, main_id::high_priority}})
            for (auto& [id, r] : place_button_row(group, keep, x, y, d, s(6), s(20))) rects[id] = r;
    }
    for (int id : kActionBarIds) {
        ActionButton b{id, state[id].first, state[id].second, std::nullopt};
        // A button without a rectangle here is one the caller must leave where it is.
        if (auto it = rects.find(id); it != rects.end()) b.rect = it->second;
        bar.buttons.push_back(b);
    }
    return bar;
}
