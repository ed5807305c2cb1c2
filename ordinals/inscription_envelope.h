// The reading side of 1Sat inscriptions: one data push of a script, the "ord" envelope that carries
// an inscription's content type (field 1), body (field 0) and secondary text (field 5), where the
// envelope sits in an output script, and outpoint texts ("txid" or "txid_n").
// Pure functions over bytes: no state, no lock, any thread. Nothing reads outside the script; every
// failure is a false answer, never an exception.
#pragma once

#include "wallet/bitcoin_primitives.h"

#include <cstdint>
#include <string>

struct InscriptionEnvelope {
    std::string content_type;  // field 1
    Bytes body;                // field 0
    std::string secondary;     // field 5, the source of the inscription's name
};

// Reads one push at `pos` (opcodes 0x00-0x4B, PUSHDATA1/2/4) and steps past it. `data` is cleared
// first. False for any other opcode, for `pos` outside the script, and for length bytes or data
// that would run past its end; `pos` is then unspecified.
bool read_push(const Bytes& script, size_t& pos, Bytes& data);

// Reads the envelope OP_FALSE OP_IF "ord" {tag push}* OP_ENDIF that starts at `pos` and steps past
// its OP_ENDIF. Tags: 0x00 the body, 0x51..0x60 fields 1 to 16 (field 1 the content type, field 5
// the secondary text, the others read and dropped); a field given twice keeps its last value. Any
// other tag byte, a push that cannot be read or the end of the script before OP_ENDIF: false. The
// content type and (when given) the secondary text are cleared first; body and secondary text are
// handed out only at OP_ENDIF. True only when the content type is not empty.
bool parse_inscription_envelope(const Bytes& script, size_t& pos, std::string& content_type, Bytes* body = nullptr,
                                std::string* secondary = nullptr);

// True when the 25 bytes at `pos` are a P2PKH lock (76 A9 14 <20 bytes> 88 AC).
bool p2pkh_lock_at(const Bytes& script, size_t pos);

// The envelope of an output script by the location rule every reader applies: after a leading
// P2PKH lock when the script is longer than 25 bytes and begins with one; otherwise at position 0,
// and then only when a complete P2PKH lock follows directly after its OP_ENDIF. False when there is
// none or parse_inscription_envelope refuses it. `out` is cleared first.
bool locate_inscription_envelope(const Bytes& script, InscriptionEnvelope& out);

// "txid" (64 hex digits, output 0) or "txid_n": n read as a base-10 number (leading white space and
// a sign allowed, trailing characters ignored) that must lie in 0..2147483647. The txid is taken as
// written. On failure `txid` is empty and `vout` 0.
bool parse_outpoint(const std::string& text, std::string& txid, int32_t& vout);
// Whether the text's first 64 characters are hex digits (either case), read in place.
bool starts_with_hex64(const std::string& text);
