// The bytes of a Skrit letter, shared by every installation that writes or reads one: the signing
// preimage, the signed letter (compact JSON, keys in ascending byte order, raw UTF-8) and the
// envelope put on chain, which holds the signed letter sealed twice with BIE1 (letters/bie1.h), once
// to the recipient ("a") and once to the sender ("b"). Pure functions, any thread, nothing throws;
// only `sign_skrit_letter` reaches the wallet (through tw_vorn_sign_message, which takes its lock).
#pragma once

#include "core/letter.h"

#include <cstdint>
#include <string>

inline constexpr char kSkritTag[] = "TW-Skrit";

struct SkritSignedLetter {
    std::string from, home, to, sub, body;
    int64_t ts = 0;
    std::string pub;  // sender's identity key, 66 hex
    std::string sig;  // Base64 of r then s, 88 characters
};

struct SkritEnvelope {
    std::string a;  // BIE1 hex, to the recipient
    std::string b;  // BIE1 hex, to the sender
};

// "TW1|skrit|", then from, to, sub and body each as byte length ":" bytes "|", then ts in decimal.
std::string skrit_preimage(const std::string& from, const std::string& to, const std::string& sub,
                           const std::string& body, int64_t ts);

// The signed letter as compact JSON. False with `out` empty when a text is not valid UTF-8.
bool serialize_skrit_letter(const SkritSignedLetter& letter, std::string& out);

// Reads decrypted bytes as a signed letter: a JSON object whose string members, when present, are
// strings and whose "ts", when present, is a number (a fraction is cut toward zero). Missing texts
// read as empty and a missing "ts" as 0. False with `letter` reset for anything else, including a
// "ts" beyond the signed 64-bit range.
bool parse_skrit_letter(const std::string& bytes, SkritSignedLetter& letter);

// The reader's signature check: "pub" is not empty, "sig" decodes to exactly 64 bytes (a 65-byte
// compact signature is refused), and the signature verifies over the rebuilt preimage as a signed
// message (or its single SHA-256).
bool skrit_signature_valid(const SkritSignedLetter& letter);

// Fills "ts", "pub" and "sig" of `letter` by signing its preimage with the identity key at time `ts`.
// False with the wallet's sentence in `error`.
bool sign_skrit_letter(SkritSignedLetter& letter, int64_t ts, std::string& error);

// {"a":...,"b":...,"p":"TW-Skrit","v":1}, compact.
std::string serialize_skrit_envelope(const SkritEnvelope& envelope);

// True when `text` is a JSON object whose "p" is exactly "TW-Skrit" and whose "a" and "b", when
// present, are strings (missing ones read as empty). "v" is not looked at.
bool parse_skrit_envelope(const std::string& text, SkritEnvelope& envelope);

// Serialises `letter` and seals it to the recipient and to the sender; false when a text is not
// valid UTF-8 or either key does not seal.
bool seal_skrit_letter(const SkritSignedLetter& letter, const std::string& recipient_pub_hex,
                       const std::string& sender_pub_hex, std::string& envelope_text);

// Opens "a" with the private key, or "b" when "a" is empty or does not open. False when neither
// opens; `letter_bytes` then stays empty. `opened_b` tells which one opened.
bool open_skrit_envelope(const SkritEnvelope& envelope, const std::string& priv_hex, std::string& letter_bytes,
                         bool& opened_b);

// A letter read from transaction `txid` as it is kept in skrit_letters: folder "skrit", the txid as
// message_id, `shown_from` (the reader's choice of "from" or "home") as from, a leading calendar block
// moved into cal_date and cal_sub, the UTC time of "ts", pub and sig as signer and sig; an own letter
// is an outgoing sent copy and read, any other unread. Its body is there (never fetched).
Letter stored_skrit_letter(const SkritSignedLetter& letter, const std::string& txid, const std::string& shown_from,
                           bool own);

// The sender's copy of a letter just sent in transaction `txid` with `toll_sats` paid: as
// stored_skrit_letter for an own letter from letter.from (home falling back to from), with the txid
// and toll as pay_tx and pay_sats and the calendar question never asked.
Letter skrit_sent_copy(const SkritSignedLetter& letter, const std::string& txid, int64_t toll_sats);
