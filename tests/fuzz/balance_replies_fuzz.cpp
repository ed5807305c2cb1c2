// One address's balance and a batch of balances.
#include "fuzz_input.h"
#include "wallet/chain_replies.h"

// No result is checked, so only a crash or a sanitizer report counts. Both candidate indexes start
// above highest, and one address is empty.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body = fuzz_text(data, size);
    read_address_balance(body);
    const std::vector<ReceiveCandidate> candidates = {{6, "1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2"}, {7, ""}};
    uint32_t highest = 5;
    read_balance_batch(body, candidates, highest);
    return 0;
}
