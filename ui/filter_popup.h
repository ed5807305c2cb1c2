// The rows of the filter and sort popup: what each row picks, which is ticked, and where each row
// lies. Pure; any thread.
#pragma once

#include <vector>

struct FilterItem {
    int id;             // a filter or an order (ui/filter_popup_ids.h), 0 a row that cannot be chosen
    const wchar_t* text;
    bool checked;
    int kind;           // 0 a choice, 1 a heading, 2 a separator
    int left, top, right, bottom;
};

// The twelve rows for the filter `pull` and the order `sort`, laid out from y = 4 (scaled by
// `scale`, a function of 96-DPI pixels) in a popup `width` pixels wide.
std::vector<FilterItem> make_filter_items(int pull, int sort, int width, int (*scale)(int));

// Height of the popup for its rows (bottom of the last row plus 4 scaled pixels).
int filter_popup_height(const std::vector<FilterItem>& items, int (*scale)(int));

// Index of the choice row under client y, or -1.
int filter_choice_at(const std::vector<FilterItem>& items, int y);
