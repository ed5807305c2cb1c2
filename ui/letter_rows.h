// Pure rules of a letter row's avatar: the disc colour chosen by hash and the initial. Any thread.
#pragma once

#include <cstdint>
#include <string>

// The six disc colours as COLORREF (0x00BBGGRR), indexes 0 to 5.
inline constexpr uint32_t avatar_disc_colours[6] = {0x4A40C4, 0xBE4696, 0xC8822E, 0x609628, 0x2878D2, 0xAA9628};

// 32-bit FNV-1a over the bytes of `key`.
uint32_t fnv1a32(const std::string& key);

// The key that picks the disc colour: the paymail when there is one, else the display name
// lower-cased byte by byte.
std::string avatar_key(const std::string& paymail, const std::string& display_name);

// Index into avatar_disc_colours for a key.
int avatar_colour_index(const std::string& key);

// The first UTF-16 unit of the name that is not a space, double quote, apostrophe or "<"; '?' when
// there is none. Not upper-cased (the caller does that with the system's rules).
wchar_t avatar_initial(const std::wstring& display_name);
