/*
 * Builds the list and its selection in one pass each, comparing paymails without regard to case so
 * that the house handle is not added twice.
 */
#include "dialogs/pay_as_list.h"

#include "paymail/identity_helpers.h"

PayAsList pay_as_list(const std::vector<std::string>& other_paymails, const std::string& alias,
                      const std::string& house_domain, const std::string& pay_as) {
    PayAsList list;
    list.items = other_paymails;
    if (!alias.empty() && !house_domain.empty()) {
        std::string handle = alias + "@" + house_domain;
        bool listed = false;
        for (const std::string& p : list.items) listed = listed || equals_nocase(p, handle);
        if (!listed) list.items.push_back(handle);
    }
    // There is no break, so with matches at items 0 and 2 the selection ends at 2.
    for (size_t i = 0; i < list.items.size(); ++i)
        if (equals_nocase(list.items[i], pay_as)) list.selected = static_cast<int>(i);
    if (list.selected < 0 && !list.items.empty()) list.selected = 0;
    return list;
}
