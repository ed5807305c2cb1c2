// The writing side of 1Sat inscriptions: the locking script of a new inscription output (P2PKH
// lock, then the "ord" envelope) and, for an artwork, the RarEveduziro MAP data after it.
// Pure; any thread. The result reads back with locate_inscription_envelope.
#pragma once

#include "wallet/bitcoin_primitives.h"

#include <string>

// Appends OP_RETURN and the MAP pushes "1PuQa7K62MiKCtssSLKy1kh56WWU7MtUR5", "SET", "app",
// "RarEveduziro", "type", "ord", then "name" and the name when it is not empty, then "tag" and
// the tag. Nothing when the tag is empty.
void art_ownership_map(Bytes& script, const std::string& name, const std::string& tag);

// 76 A9 14 <hash> 88 AC, OP_FALSE OP_IF "ord" OP_1 <content type> [OP_5 <name text>] OP_0 <body>
// OP_ENDIF; with a tag, art_ownership_map of the name text's JSON "name" (cut to 48 bytes on a
// character boundary, not trimmed; empty when the text is no JSON object with a string "name").
Bytes inscription_output_script(const uint8_t hash20[20], const std::string& content_type, const Bytes& body,
                                const std::string& name_text, const std::string& tag);
