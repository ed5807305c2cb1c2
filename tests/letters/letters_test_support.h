// Small helpers of the toll tests.
#pragma once

#include "wallet/bitcoin_primitives.h"

#include <string>

// A txid-shaped value made from a label: the hex SHA-256 of the label.
inline std::string test_txid(const std::string& label) { return hex_encode(sha256(Bytes(label.begin(), label.end()))); }

// The label followed by the number in decimal.
inline std::string numbered(const char* label, int n) {
    std::string s = label;
    s += std::to_string(n);
    return s;
}
