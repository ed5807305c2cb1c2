/*
 * Builds the popup's rows as a list of rectangles stacked from top to bottom, and answers the
 * height and the row under the mouse from that same list. Because painting and clicking read one
 * layout, a row's size needs changing in one place only.
 */
#include "ui/filter_popup.h"

#include "ui/filter_popup_ids.h"

#include <cstddef>

std::vector<FilterItem> make_filter_items(int pull, int sort, int width, int (*scale)(int)) {
    struct Row {
        int id;
        const wchar_t* text;
        int kind;
        bool checked;
    };
    using namespace filter_id;
    // No row stands for pull 3, so that mode leaves every filter unticked.
    const Row rows[] = {
        {latest, L"Latest", 0, pull == 0},
        {unread, L"Unread", 0, pull == 1},
        {new_letters, L"New", 0, pull == 2},
        {flagged, L"Flagged", 0, pull == 4},
        {favourites, L"Favourites", 0, pull == 5},
        {high_priority, L"High priority", 0, pull == 6},
        {0, L"", 2, false},
        {0, L"Sort by", 1, false},
        {newest_first, L"Newest first", 0, sort == 0},
        {oldest_first, L"Oldest first", 0, sort == 1},
        {largest_first, L"Largest first", 0, sort == 2},
        {smallest_first, L"Smallest first", 0, sort == 3},
    };
    std::vector<FilterItem> items;
    // At a scale of 1 the filters fill 4 to 184, the separator ends at 194, the heading at 218 and
    // the last order at 338, which makes the popup 342 high.
    int y = scale(4);
    for (const Row& r : rows) {
        int h = scale(r.kind == 2 ? 10 : r.kind == 1 ? 24 : 30);
        items.push_back(FilterItem{r.id, r.text, r.checked, r.kind, 0, y, width, y + h});
        y += h;
    }
    return items;
}

int filter_popup_height(const std::vector<FilterItem>& items, int (*scale)(int)) {
    return (items.empty() ? 0 : items.back().bottom) + scale(4);
}

int filter_choice_at(const std::vector<FilterItem>& items, int y) {
    // The bottom edge is excluded, so a y shared by two rows belongs to the lower one.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].kind == 0 && y >= items[i].top && y < items[i].bottom) return static_cast<int>(i);
    return -1;
}
