// The explorer's unspent lists, unpaged and paged.
#include "fuzz_input.h"
#include "wallet/chain_replies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body = fuzz_text(data, size);
    std::vector<TwVornCoin> coins;
    read_utxo_list(body, coins);
    std::string token;
    read_unspent_page(body, coins, token);
    return 0;
}
