// The ordinals indexer's unspent list of an address.
#include "fuzz_input.h"
#include "wallet/chain_replies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<TwVornCoin> coins;
    read_indexer_coins(fuzz_text(data, size), coins);
    return 0;
}
