// Small text helpers used all over the program. Text inside is UTF-8 in byte strings; wide text
// (UTF-16 on Windows, one code point per unit in the native build) exists only at Win32 and WebView2
// calls. All functions are re-entrant and keep no state.
#pragma once

#include <string>
#include <string_view>

// UTF-16 to UTF-8; empty in gives empty out; an unpaired surrogate becomes U+FFFD. Embedded zero
// units are converted like any other.
std::string to_utf8(std::wstring_view wide);
// UTF-8 to UTF-16; empty in gives empty out; each invalid sequence becomes U+FFFD.
std::wstring from_utf8(std::string_view text);

// A to Z lower-cased (the "C" locale rule); every other byte stays.
inline char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// A copy with A to Z lower-cased (the "C" locale rule); bytes of multi-byte characters stay.
std::string lower_copy(std::string text);
// The same for a view of text.
std::string ascii_lower(std::string_view text);
// Whether two texts are equal but for the case of A to Z.
bool equals_nocase(std::string_view a, std::string_view b);
// Whether `text` begins with `prefix`, A to Z in either case; `prefix` is given in lower case.
bool starts_with_nocase(std::string_view text, std::string_view prefix);
// Whether two mailbox user names (e-mail addresses) are the same: equals_nocase.
bool same_user(std::string_view a, std::string_view b);

// An ASCII digit, 0 to 9, whatever the locale.
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
// At least one byte, each an ASCII digit.
inline bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!is_digit(c)) return false;
    return true;
}
// An ASCII letter or digit, whatever the locale.
inline bool is_alnum(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Leading and trailing blanks, tabs, LF, VT, FF and CR removed.
std::string trim_text(std::string_view text);
// Leading and trailing blanks, tabs, CR and LF removed (VT and FF stay).
std::string trim_blanks(std::string_view text);
// Leading and trailing blanks and tabs removed; line breaks stay.
std::string trim_spaces_tabs(std::string_view text);

// Longest stored body: 200,000 bytes.
inline constexpr size_t kMaxStoredText = 200000;
// The text made valid UTF-8 (ensure_utf8) and, when longer than 200,000 bytes, cut to at most that
// many bytes without splitting a character.
std::string cap_utf8(std::string_view text);
// The first `max_bytes` bytes of a valid UTF-8 text at most, fewer rather than split a character.
std::string cut_utf8(std::string_view text, size_t max_bytes);
