/*
 * Turns wallet rows into combo box choices and finds the combo row of a given origin; choice i
 * sits at row i + 1 because row 0 means that no ordinal is selected.
 */
#include "dialogs/ord_choices.h"

std::vector<OrdChoice> ord_choices_from_rows(const std::vector<TwVornOrdRow>& rows) {
    std::vector<OrdChoice> out;
    for (const TwVornOrdRow& r : rows) {
        if (r.identity || r.origin.empty()) continue;
        OrdChoice c{r.origin, r.name.empty() ? r.origin.substr(0, 12) : r.name, r.name, r.amt};
        if (!r.amt.empty()) c.label += "  " + r.amt;
        out.push_back(std::move(c));
    }
    return out;
}

int ord_row_for_origin(const std::vector<OrdChoice>& choices, const std::string& origin) {
    if (origin.empty()) return 0;
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i].origin == origin) return static_cast<int>(i) + 1;
    return 0;
}
