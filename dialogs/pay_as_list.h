// The items of the settings window's "Pay as" list and the one it selects. Pure; any thread.
#pragma once

#include <string>
#include <vector>

struct PayAsList {
    std::vector<std::string> items;
    int selected = -1;  // -1 only for an empty list
};

// The paymails on other hosts in their order, then the house handle (alias + "@" + house domain,
// none when either is empty) unless an item already equals it case-blind. The last item equal to
// `pay_as` case-blind is selected, else item 0.
PayAsList pay_as_list(const std::vector<std::string>& other_paymails, const std::string& alias,
                      const std::string& house_domain, const std::string& pay_as);
