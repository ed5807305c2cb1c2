/*
 * Chooses coins for a payment and settles fee and change. Both builders set up the outputs, add
 * coins in the caller's order until the total covers the outputs and an estimated fee, and leave
 * the exact sums to `settle`. The estimate only decides when to stop; the fee that counts is
 * worked out afterwards from the real set of inputs and outputs. Sizes come from serialising with
 * placeholder unlocking scripts, so a builder needs no signature.
 */
#include "wallet/tx_build.h"

#include "wallet/outpoints.h"
#include "wallet/tx_sign.h"

namespace {

// A cap on unconfirmed coins per transaction; coins past it are skipped, not treated as an error.
constexpr int kMaxUnconfirmed = 20;
// A P2PKH output: 8 bytes of value, 1 byte of script length and 25 bytes of script.
constexpr int64_t kChangeOutputBytes = 34;

// The stopping estimate of the selection, with room for a change output that does not exist yet.
int64_t estimate_fee(int64_t size) { return tx_fee(size + kChangeOutputBytes); }

int64_t sizing_size(const std::vector<TwVornUtxo>& inputs, const std::vector<TxOutput>& outputs) {
    return static_cast<int64_t>(serialize_tx(inputs, outputs, true).size());
}

// Settles fee and change for the chosen inputs and reports whether they pay for `sum`.
bool settle(std::vector<TwVornUtxo>& coins, std::vector<TwVornUtxo>& selection, int64_t total,
            std::vector<TxOutput>& outputs, const Hash160& change_hash, int64_t sum, int64_t& fee, std::string& error) {
    // From here `coins` holds the chosen inputs, which is how the caller receives them.
    coins.swap(selection);
    int64_t size = sizing_size(coins, outputs);
    if (size == 0) {
        error = "failed to build transaction.";
        return false;
    }
    // The fee without change. One input and one P2PKH output take 10 + 148 + 34 = 192 bytes, so 20
    // satoshis.
    fee = tx_fee(size);
    int64_t change = total - sum - fee;
    if (change > 0) {
        outputs.push_back({change, p2pkh_script(change_hash.data())});
        // The change output has to pay for its own bytes, so the fee is taken again with it in
        // place. Paying 1000 from 1100: 226 bytes cost 23, and the change is 77, not the 80 first
        // found.
        int64_t with_change = tx_fee(sizing_size(coins, outputs));
        int64_t left = total - sum - with_change;
        if (left > 0) {
            outputs.back().value = left;
            fee = with_change;
        } else {
            // The change output would eat itself; without it the inputs still pay the smaller fee,
            // and what is left over goes to the miner.
            outputs.pop_back();
            // Paying 1000 from 1022: the fee without change is 20, with change 23, which leaves
            // -1. The output is removed and the fee becomes 22, all that is left.
            fee = total - sum;
        }
    }
    if (total < sum + fee) {
        error = "insufficient funds. Need " + std::to_string(sum + fee) + " sats, you have " + std::to_string(total) +
                " in your Vorn wallet.";
        return false;
    }
    return true;
}

}  // namespace

// Adding 999 before the division rounds up: 192 bytes give 20199 / 1000 = 20, where plain division
// would give 19.
int64_t tx_fee(int64_t size) { return size >= 1 ? (size * 100 + 999) / 1000 : 1; }

bool try_add_input(std::vector<TwVornUtxo>& selection, int64_t& total, const std::vector<TxOutput>& outputs,
                   const TwVornUtxo& coin) {
    if (!is_hex64(coin.txid)) return false;
    // The coin goes in first so that the whole selection can be test-serialised, and comes out
    // again on refusal. `total` is raised only after that, so it stays equal to the sum of the
    // selection.
    selection.push_back(coin);
    if (serialize_tx(selection, outputs, true).empty()) {
        selection.pop_back();
        return false;
    }
    total += coin.satoshis;
    return true;
}

bool build_payment_tx(std::vector<TwVornUtxo>& coins, std::vector<TxOutput>& outputs, const Hash160& destination,
                      const Hash160& change, int64_t amount, const std::string& data, int64_t& fee, std::string& error) {
    error.clear();
    fee = 0;
    outputs.clear();
    outputs.push_back({amount, p2pkh_script(destination.data())});
    if (!data.empty()) outputs.push_back({0, op_return_script(Bytes(data.begin(), data.end()))});

    std::vector<TwVornUtxo> selection;
    int64_t total = 0;
    int unconfirmed = 0;
    for (const TwVornUtxo& coin : coins) {
        if (!is_hex64(coin.txid)) continue;
        // The walk goes on after the cap, because a confirmed coin may still follow.
        if (coin.height == 0 && unconfirmed >= kMaxUnconfirmed) continue;
        if (!try_add_input(selection, total, outputs, coin)) continue;
        if (coin.height == 0) ++unconfirmed;
        // Stopping asks for room for change, 1023 for a payment of 1000 with one input. If the
        // coins run out at 1021 the loop just ends, and `settle` still accepts that with a fee of
        // 21.
        if (total >= amount + estimate_fee(sizing_size(selection, outputs))) break;
    }
    return settle(coins, selection, total, outputs, change, amount, fee, error);
}

bool build_multi_output_tx(std::vector<TwVornUtxo>& coins, std::vector<TxOutput>& outputs, const Hash160& change,
                           const std::vector<TxOutput>& requested, int64_t& fee, std::string& error,
                           size_t forced_inputs) {
    error.clear();
    fee = 0;
    outputs = requested;
    if (outputs.empty()) {
        error = "nothing to pay.";
        return false;
    }
    int64_t sum = 0;
    for (const TxOutput& o : outputs) {
        // Zero is a valid value, as data outputs carry none.
        if (o.value < 0 || o.locking_script.empty()) {
            error = "invalid inscription output.";
            return false;
        }
        sum += o.value;
    }

    std::vector<TwVornUtxo> selection;
    int64_t total = 0;
    // A count above the number of coins is cut to it.
    const size_t forced = std::min(forced_inputs, coins.size());
    for (size_t i = 0; i < forced; ++i) {
        if (!try_add_input(selection, total, outputs, coins[i])) {
            error = "could not include inscription input.";
            return false;
        }
    }
    auto covered = [&] {
        int64_t size = sizing_size(selection, outputs);
        // The estimated fee is at least 1, so an empty selection is not covered even when the
        // outputs add up to 0.
        return size > 0 && total >= sum + estimate_fee(size);
    };
    if (!covered()) {
        int unconfirmed = 0;
        // Forced coins are taken regardless of the cap but use it up for the coins that follow.
        for (const TwVornUtxo& c : selection)
            if (c.height == 0) ++unconfirmed;
        for (size_t i = forced; i < coins.size(); ++i) {
            const TwVornUtxo& coin = coins[i];
            if (coin.height == 0 && unconfirmed >= kMaxUnconfirmed) continue;
            if (!try_add_input(selection, total, outputs, coin)) continue;
            if (coin.height == 0) ++unconfirmed;
            if (covered()) break;
        }
    }
    return settle(coins, selection, total, outputs, change, sum, fee, error);
}
