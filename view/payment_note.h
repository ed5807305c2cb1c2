// Reader of the payment note that comes with a letter: the "X-Pennart: txid=...; sats=...; ord=..."
// header and the "Paid <n> sats. <txid>" line of the body. The UI thread and the mail workers call
// it on a letter they own; no lock, no state, nothing fails.
#pragma once

#include "core/letter.h"

#include <optional>
#include <string>
#include <string_view>

// The 64 bytes at `pos` lower-cased when at least 64 follow and all are hex digits (either case).
std::optional<std::string> hex_txid_at(std::string_view text, size_t pos);

// Reads the note from header value + LF + body: "txid=" sets pay_tx, "sats=" a positive pay_sats,
// and the first well-formed "Paid " line (positive amount, " sats. " within 24 bytes of its first
// digit, then 64 hex digits) overrides both. Nothing else changes; nothing is cleared.
void parse_payment_note(Letter& letter, std::string_view header_value, std::string_view body);
