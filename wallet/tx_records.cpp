/*
 * Resets, copies and moves the transaction records, wiping a private key before its string is
 * overwritten or released, because plain assignment may free the old buffer with the key still in
 * it.
 */
#include "wallet/tx_records.h"

#include "core/wipe.h"

#include <utility>

void init_utxo(TwVornUtxo& utxo) {
    wipe(utxo.private_key);
    utxo = TwVornUtxo{};
}

void destroy_utxo(TwVornUtxo& utxo) {
    wipe(utxo.private_key);
    utxo.txid.clear();
    utxo.public_key.clear();
    utxo.unlocking_script.clear();
    utxo.locking_script.clear();
    utxo.unlocking_script.shrink_to_fit();
    utxo.locking_script.shrink_to_fit();
    utxo.vout = 0;
    utxo.satoshis = 0;
    utxo.height = -1;
    utxo.hash160.fill(0);
}

void copy_utxo(TwVornUtxo& to, const TwVornUtxo& from) {
    // Without this test, copying a record onto itself would wipe its own key.
    if (&to == &from) return;
    wipe(to.private_key);
    to = from;
}

void move_assign_utxo(TwVornUtxo& to, TwVornUtxo& from) {
    if (&to == &from) return;
    wipe(to.private_key);
    to = std::move(from);
    // A moved-from string has an unspecified value, so the source is wiped and reset explicitly.
    init_utxo(from);
}

void init_tx_output(TxOutput& output) { output = TxOutput{}; }

void destroy_tx_output(TxOutput& output) {
    output.value = 0;
    output.locking_script.clear();
    output.locking_script.shrink_to_fit();
}
