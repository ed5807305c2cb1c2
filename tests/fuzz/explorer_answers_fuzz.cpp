// The paid inbox's readers of explorer answers: histories, transactions paying the toll address,
// existence verdicts, output values and OP_RETURN data.
#include "fuzz_input.h"
#include "letters/explorer_json.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body = fuzz_text(data, size);
    const std::string toll = "18p3G8gQ3oKy4U9EqnWs7UZswdqAMhE3r8";
    std::vector<std::string> txids;
    read_history_answer(body, txids);
    // Ids handed out must be 64 hex digits, in either case, whatever the input held.
    for (const std::string& id : txids)
        if (id.size() != 64 || id.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) std::abort();
    int64_t sats = 0;
    bool found = false;
    read_tx_answer(body, toll, sats, found);
    // A refused answer leaves the starting 0, so only a negative sum stops the run.
    if (sats < 0) std::abort();
    tx_exists_answer(true, 200, body);
    // With exceptions off, broken JSON gives a discarded value instead of a throw. It still goes
    // to the helpers below, which must take a value of any shape; only the output loop first
    // checks for an object with a vout array.
    const nlohmann::json tx = nlohmann::json::parse(body, nullptr, false);
    op_return_payload(tx);
    if (paid_amount(tx, 1005, toll) < 0 || sats_to_address(tx, toll) < 0) std::abort();
    if (tx.is_object() && tx.contains("vout") && tx["vout"].is_array())
        for (const nlohmann::json& output : tx["vout"]) {
            std::vector<std::string> listed;
            vout_addresses(output, listed);
            vout_sats(output);
        }
    script_hex_to_bytes(body);
    return 0;
}
