// Decoders for what a letter's headers and MIME parts carry: header lookup in a raw header block,
// RFC 2047 encoded words, Base64 and quoted-printable. Plain functions over byte strings; no state,
// any thread, nothing throws; bad input decodes to what the rules give. Results that are text are
// valid UTF-8 (see core/charset.h for the charset fallbacks).
#pragma once

#include <string>
#include <string_view>

// Base64, also base64url ("-" and "_" read as "+" and "/"); missing padding is supplied. Decoding
// stops at the first group whose first or second character is not of the alphabet, so callers
// remove line breaks first.
std::string base64_decode(std::string_view text);

// Quoted-printable: "=XX" gives the byte, "=" LF and "=" CR plus one byte are soft breaks, any other
// "=" is copied.
std::string decode_quoted_printable(std::string_view text);

// True when the text shows quoted-printable marks: "=3D" (either case), "=" LF or "=" CR.
bool looks_quoted_printable(std::string_view text);

// Q encoding of an encoded word: "_" is a blank, "=XX" the byte, the rest copied.
std::string decode_q_encoding(std::string_view text);

// Controls (and DEL) blanked, made valid UTF-8 (Windows-1252, else ISO-8859-1), trimmed.
std::string clean_header_value(std::string_view value);

// The value of the first field called `name` (any case) in a raw header block, unfolded (each
// continuation line joined by one blank) and trimmed; empty when absent. The whole block is read,
// blank lines included.
std::string header_value(std::string_view block, std::string_view name);

// A header value with its encoded words (=?charset?B|Q?text?=) decoded to UTF-8; the white space
// between two adjacent words is dropped; a word that is not well formed is copied as it stands.
// The result is cleaned with clean_header_value.
std::string decode_encoded_words(std::string_view value);
