// An address's history list, the transactions fetched for their inputs and a transaction's outputs.
#include "fuzz_input.h"
#include "wallet/chain_replies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body = fuzz_text(data, size);
    std::vector<std::string> txids;
    read_history_txids(body, txids, 1000);
    std::unordered_set<std::string> outpoints;
    read_tx_batch_inputs(body, outpoints);
    read_tx_inputs(body, outpoints);
    std::vector<TxOutputRow> rows;
    read_tx_outputs(body, rows);
    return 0;
}
