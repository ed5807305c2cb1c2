/*
 * Appends a key to a list once and trims the list's old end when it grows long.
 */
#include "ui/picture_permissions.h"

#include <algorithm>

void allow_pictures_for(std::vector<std::string>& allowed, const std::string& key) {
    if (std::find(allowed.begin(), allowed.end(), key) != allowed.end()) return;
    allowed.push_back(key);
    // The 401st key triggers the cut, which leaves 201.
    if (allowed.size() > 400) allowed.erase(allowed.begin(), allowed.begin() + 200);
}
