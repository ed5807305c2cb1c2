// The ordinal choices of the write window's combo box, made from the wallet's ordinal rows, and the
// row a draft's ordinal selects. Pure; any thread.
#pragma once

#include "ordinals/ord_rows.h"

#include <string>
#include <vector>

struct OrdChoice {
    std::string origin;  // origin outpoint text
    std::string label;   // shown in the combo box
    std::string name;
    std::string amount;  // decimal token amount; empty for an inscription
};

// One choice per row, in order, skipping the identity certificate and rows without an origin. The
// label is the name (else the first 12 bytes of the origin), then two spaces and the amount for a token.
std::vector<OrdChoice> ord_choices_from_rows(const std::vector<TwVornOrdRow>& rows);
// Combo row of the first choice whose origin equals `origin` byte for byte (position + 1); 0 for none.
int ord_row_for_origin(const std::vector<OrdChoice>& choices, const std::string& origin);
