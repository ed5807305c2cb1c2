/*
 * Checks the arguments, has the letter's outputs built, and passes them to send_ordinal so that
 * letter and ordinal share one transaction: neither can go through without the other. Each refusal
 * here returns before send_ordinal is called, so nothing has been sent by then.
 */
#include "ordinals/letter_with_ordinal.h"

#include "ordinals/ordinal_send.h"
#include "wallet/session_ops.h"

#include <vector>

std::string tw_vorn_send_letter_with_ordinal(const std::string& letter_address, const std::string& second_address,
                                             const std::string& toll_address, int64_t toll_sats,
                                             const std::string& letter, const std::string& origin,
                                             const std::string& ord_address, const std::string& amount) {
    if (!tw_vorn_is_ready())
        return "error: Vorn wallet not connected. Create or Restore in Vorn, then Connect in the app.";
    if (letter.empty()) return "error: empty letter.";
    if (origin.empty() || ord_address.empty()) return "error: that paymail has no ordinals address.";
    if (toll_sats < 0) return "error: the toll is not a number.";
    // The limit itself is allowed: 100000000 sats, exactly 1 BSV, passes and 100000001 is refused.
    // A toll of 0 passes too, even with no toll address.
    if (toll_sats > 100000000) return "error: the toll cannot be above 1 BSV.";
    // Leaving the toll output out would deliver the letter unpaid, and the recipient would hold it.
    if (toll_sats > 0 && toll_address.empty()) return "error: that recipient has no toll address.";
    std::vector<TxOutput> outputs;
    std::string error;
    if (!letter_tx_outputs(letter_address, second_address, toll_address, toll_sats, letter, outputs, error))
        return error;
    // The amount is handed on without a check here, and the text returned is send_ordinal's own,
    // success or failure.
    return send_ordinal(origin, ord_address, amount, outputs);
}
