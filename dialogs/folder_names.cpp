/*
 * Checks a typed folder name against fixed and existing names, and builds the record for an
 * accepted one. check_new_folder_name normalises the name in place, and make_shelf then takes that
 * name without checking it again. The caller adds the record to the list and keeps the raised
 * sequence number.
 */
#include "dialogs/folder_names.h"

#include <algorithm>

#include "core/text_helpers.h"

namespace {

// Length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
size_t sequence_length(unsigned char lead) {
    // Lead bytes from 0xF8 up fall through to the next test and count as 1, as do continuation
    // bytes.
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

std::string trim_spaces_and_tabs(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool is_reserved_folder_name(const std::string& name) {
    static const char* const reserved[] = {"inbox", "sent", "held", "trash", "archive", "drafts", "folders"};
    std::string lower = lower_copy(name);
    return std::any_of(std::begin(reserved), std::end(reserved), [&](const char* r) { return lower == r; });
}

std::string cut_to_utf16_units(const std::string& s, size_t units) {
    size_t at = 0, used = 0;
    while (at < s.size()) {
        // A sequence broken off by the end of the text is limited to the bytes that are left.
        size_t len = std::min(sequence_length(static_cast<unsigned char>(s[at])), s.size() - at);
        // Four-byte characters need a surrogate pair. With 39 of 40 units used, one would make 41
        // and is left out.
        size_t cost = len == 4 ? 2 : 1;
        if (used + cost > units) break;
        used += cost;
        at += len;
    }
    return s.substr(0, at);
}

std::string check_new_folder_name(std::string& name, const std::vector<Shelf>& shelves) {
    name = trim_spaces_and_tabs(name);
    if (name.empty()) return "The folder needs a name.";
    // Cutting comes before the comparisons, so they see the name as it will be stored.
    name = cut_to_utf16_units(name, 40);
    if (is_reserved_folder_name(name)) return "That name is already a box.";
    std::string lower = lower_copy(name);
    for (const Shelf& s : shelves)
        if (lower_copy(s.name) == lower) return "That folder is already there.";
    return {};
}

Shelf make_shelf(int32_t& seq, const std::string& name, const std::vector<Shelf>& shelves) {
    std::string id;
    // With seq at 2 and a folder s3 present, s3 is skipped and the result is s4, leaving seq at 4.
    do {
        ++seq;
        id = "s" + std::to_string(seq);
    } while (std::any_of(shelves.begin(), shelves.end(), [&](const Shelf& s) { return s.id == id; }));
    return Shelf{id, name};
}
