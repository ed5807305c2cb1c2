// GoogleTest checks of signed transactions shared by the signing, broadcast and payment tests.
#pragma once

#include "wallet/tx_records.h"

#include <vector>

// Checks every input of a signed transaction from its bytes alone: the digest of each input is
// recomputed from the parsed transaction and its signature verified by OpenSSL. `spent` holds the
// coins in input order (their public keys, values and scripts).
void expect_all_inputs_verify(const Bytes& raw, const std::vector<TwVornUtxo>& spent);
