/*
 * Takes page text down to one build number: announced_build runs scan_marker once per marker, and
 * version_number turns each candidate into an int or -1.
 */
#include "ui/update_check.h"

#include "core/text_helpers.h"

namespace {

void scan_marker(const std::string& page, const std::string& marker, int& best) {
    for (size_t at = page.find(marker); at != std::string::npos; at = page.find(marker, at + 1)) {
        size_t i = at + marker.size();
        while (i < page.size() && (page[i] == ' ' || page[i] == ':' || page[i] == '=')) ++i;
        // Only blanks, colons or equals signs are left, so no later match can carry a number.
        if (i >= page.size()) return;
        size_t end = i;
        while (end < page.size() && (is_digit(page[end]) || page[end] == '.')) ++end;
        if (end == i) continue;
        int n = version_number(page.substr(i, end - i));
        // A malformed number leaves the earlier find in place.
        if (n >= 0) best = n;
    }
}

}  // namespace

int version_number(const std::string& text) {
    const size_t dot = text.find('.');
    if (text.empty() || dot == std::string::npos) return -1;
    long major = 0;
    for (size_t i = 0; i < dot; ++i) {
        if (!is_digit(text[i])) return -1;
        major = major * 10 + (text[i] - '0');
        if (major > 1000000) return -1;  // no build of ours gets there; keeps the product in an int
    }
    int minor = 0, digits = 0;
    // Stops at a second dot or after three digits, so "1.2.3" gives 1200.
    for (size_t i = dot + 1; i < text.size() && digits < 3 && is_digit(text[i]); ++i, ++digits)
        minor = minor * 10 + (text[i] - '0');
    // Pads on the right: "0.3" goes 3, 30, 300.
    for (; digits < 3; ++digits) minor *= 10;
    return static_cast<int>(major * 1000 + minor);
}

int announced_build(const std::string& page) {
    int best = -1;
    scan_marker(page, "Current build", best);
    scan_marker(page, "Version", best);
    return best;
}
