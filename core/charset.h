// Charset names to Windows code pages, conversion of letter text to UTF-8 with fallbacks, and the
// strict UTF-8 test. Plain functions over byte strings: no state between calls, any thread, never
// throw (bad bytes decode to what the rules give, never an error).
#pragma once

#include <string>
#include <string_view>

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF, no
// cut sequence); the empty text is valid.
bool is_valid_utf8(std::string_view text);

// The length of the well-formed multi-byte UTF-8 sequence at `p` (its lead byte 0x80 or above), 0
// when the bytes up to `end` do not form one. The one rule is_valid_utf8 applies to each sequence.
size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end);

// Every byte below 0x80 copied, every other byte read as the ISO-8859-1 character of that value.
std::string latin1_to_utf8(std::string_view bytes);

// The Windows code page for a MIME charset name (quotes and a trailing ";" tolerated, any case);
// 65001 for UTF-8, 65000 for UTF-7; 0 for ASCII and for names not recognised.
unsigned charset_code_page(std::string_view name);

// Bytes in code page `code_page` as UTF-8; empty for empty bytes and when the system cannot convert.
// Code pages that this system lacks (GB18030, HZ, ISO-2022-JP and -KR on some Windows builds) are
// read through the nearest one it has, so the text still comes out readable.
std::string code_page_to_utf8(unsigned code_page, std::string_view bytes);

// Bytes declared in `charset` as UTF-8. A known charset is converted (bytes that are valid UTF-8
// or else read as ISO-8859-1 when the conversion gives nothing); for UTF-8, ASCII and unknown names,
// valid UTF-8 stays as it is and anything else is read as Windows-1252 (else ISO-8859-1).
std::string to_utf8_from_charset(std::string_view charset, std::string_view bytes);

// Valid UTF-8 unchanged, byte for byte; other text read as Windows-1252 (else ISO-8859-1).
std::string ensure_utf8(std::string_view text);

// The rows of the charset table (exact lower-case names), for callers that list them.
struct CharsetRow {
    const char* name;
    unsigned code_page;
};
extern const CharsetRow kCharsetTable[20];

// Platform layer (charset_win.cpp, charset_posix.cpp). Whether the system converter knows
// `code_page`, and the conversion itself: invalid sequences become replacement characters;
// empty when the converter refuses.
bool system_code_page_supported(unsigned code_page);
std::string system_code_page_to_utf8(unsigned code_page, std::string_view bytes);
