/*
 * Turns a paymail or name into a steady disc colour, by way of avatar_key, fnv1a32 and a remainder
 * of six, and picks the character drawn on it.
 */
#include "ui/letter_rows.h"

uint32_t fnv1a32(const std::string& key) {
    uint32_t hash = 0x811C9DC5u;
    // Unsigned, so bytes from 0x80 up aren't sign-extended into the hash's upper bits.
    for (unsigned char c : key) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

std::string avatar_key(const std::string& paymail, const std::string& display_name) {
    if (!paymail.empty()) return paymail;
    std::string key = display_name;
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

int avatar_colour_index(const std::string& key) { return static_cast<int>(fnv1a32(key) % 6u); }

wchar_t avatar_initial(const std::wstring& display_name) {
    for (wchar_t c : display_name)
        if (c != L' ' && c != L'"' && c != L'\'' && c != L'<') return c;
    return L'?';
}
