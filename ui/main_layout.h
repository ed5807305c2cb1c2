// Geometry of the main window: where every control goes and which are shown, for a client size,
// DPI, mode and box, and the letter action bar above the letter view. Pure functions of their
// inputs; main_layout_win.cpp reads the window's globals, calls them and moves the controls.
#pragma once

#include "ui/main_window_ids.h"
#include "ui/ui_rect.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The smallest client size of the main window at 96 DPI (scaled by the window procedure): the
// account box clears "Contacts" by a gap and "New folder" under the left column stays inside.
inline constexpr int kMainMinWidth = 1094;
inline constexpr int kMainMinHeight = 700;

// The letter-view host is a STATIC without a control id; the layout names it by this one.
constexpr int kViewHostId = -1;

// The letter action bar's buttons, in creation order.
inline constexpr int kActionBarIds[] = {main_id::reply_letter,     main_id::print_letter, main_id::delete_letter,
                                        main_id::move_to_held,     main_id::whitelist_sender, main_id::held_respond,
                                        main_id::flag,             main_id::favourite,    main_id::high_priority,
                                        main_id::archive_letter,   main_id::add_to_calendar};

// Everything the layout pass reads.
struct MainLayoutInput {
    int width = 0, height = 0;  // client size in pixels
    int dpi = 96;
    int title_bar_h = 50;       // already recomputed for the window's DPI
    UiRect caption_buttons;     // the three caption buttons (may be empty)
    bool compose_mode = false;
    bool skrit_mode = false;
    int current_box = 0;        // 0 inbox, 1 held, 2 trash, 3 sent, 4 drafts, 5 archive, 6 folder
    int pull = 0;               // list filter 0..6
    bool shelves_open = false;
    int shelf_count = 0;
    int list_w = 0;             // saved list width, below 1 when never set
    bool letter_selected = false;
    bool has_attachments = false;  // the shown letter has attachment chips
};

// Where one control goes. A control that the pass does not place keeps its rectangle; one whose
// visibility it does not decide keeps that too. Combo boxes get their drop-down height as height.
struct ControlPlacement {
    std::optional<UiRect> rect;
    std::optional<bool> visible;
};

struct MainLayout {
    std::map<int, ControlPlacement> controls;  // by control id (kViewHostId for the view host)
    UiRect logo_rect;
    UiRect account_label_rect;
    int identity_text_right = 0;
    UiRect splitter_rect;
    UiRect attachment_strip_rect;  // height 0 without attachments
    UiRect action_strip_rect;      // empty without a selected letter
    UiRect view_rect;
    int list_item_height = 58;
    bool paging_shown = false;
};

MainLayout compute_main_layout(const MainLayoutInput& in);

// The selected letter as the action bar sees it.
struct ActionBarInput {
    int dpi = 96;
    UiRect action_strip;        // from the layout; empty places nothing
    bool selected = false;      // the selected index is not negative
    bool letter_found = false;  // and it names a letter of the current list
    int current_box = 0;
    bool skrit_mode = false;
    bool held = false, outgoing = false, sent_copy = false;
    bool flagged = false, favourite = false, high_pri = false, archived = false;
    std::string folder;
    bool calendar_offer = false;  // the letter offers a calendar date
};

struct ActionButton {
    int id = 0;
    bool visible = false;
    std::wstring tooltip;
    std::optional<UiRect> rect;  // set only for placed (visible) buttons
};

struct ActionBar {
    std::vector<ActionButton> buttons;  // in kActionBarIds order
    std::wstring archive_caption;       // text of main_id::archive_letter: "Restore" on an archived letter, else empty
};

// exists tells whether a control is present in the window (a missing control is skipped).
ActionBar compute_action_bar(const ActionBarInput& in, const std::function<bool(int)>& exists);

// Places up to 8 of the ids that pass keep() as squares left to right from x; x advances by
// size + gap between buttons and size + end_gap after the last. Returns (id, rect) in order.
std::vector<std::pair<int, UiRect>> place_button_row(const std::vector<int>& ids, const std::function<bool(int)>& keep,
                                                     int& x, int y, int size, int gap, int end_gap);
