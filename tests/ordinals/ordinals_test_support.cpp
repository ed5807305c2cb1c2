// The ordinals tests share the wallet tests' data-root and chain helpers.
#include "wallet/coin_test_support.cpp"
#include "wallet/wallet_test_support.cpp"

#include "ordinals/ord_cache.h"
#include "ordinals/ordinals_fixtures.h"

#include <openssl/evp.h>

nlohmann::json mainnet_tx(const std::string& name) {
    for (const auto& row : read_test_json("ordinals/inscription_txs.json"))
        if (row["name"] == name) return row;
    // ADD_FAILURE is not fatal, so the caller still gets an empty object, on which reading a field
    // with get<std::string>() throws.
    ADD_FAILURE() << "no fixture " << name;
    return nlohmann::json::object();
}

Bytes mainnet_output_script(const std::string& name, int32_t n) {
    uint64_t value = 0;
    Bytes script;
    // A failed read only records the failure; the function still returns whatever the script holds
    // then.
    EXPECT_TRUE(raw_tx_output_script(hex_decode(mainnet_tx(name)["hex"].get<std::string>()), n, value, script)) << name;
    return script;
}

Bytes build_tx(const std::vector<size_t>& script_sigs, const std::vector<std::pair<uint64_t, Bytes>>& outputs) {
    Bytes tx;
    append_u32_le(tx, 1);
    append_varint(tx, script_sigs.size());
    for (size_t n : script_sigs) {
        // Each input names the same made-up outpoint, index 0. An input takes 41 + n bytes while n
        // is below 253: 32 + 4 + 1 + n + 4, so n = 107 gives 148.
        tx.insert(tx.end(), 32, 0x11);
        append_u32_le(tx, 0);
        append_varint(tx, n);
        tx.insert(tx.end(), n, 0x22);
        append_u32_le(tx, 0xFFFFFFFF);
    }
    append_varint(tx, outputs.size());
    for (const auto& [value, script] : outputs) {
        append_u64_le(tx, value);
        append_varint(tx, script.size());
        tx.insert(tx.end(), script.begin(), script.end());
    }
    append_u32_le(tx, 0);
    return tx;
}

nlohmann::json bytes_reply(const Bytes& body) {
    // EVP_EncodeBlock also writes a closing NUL that its result does not count: 4 bytes need 8
    // characters and a 9-byte buffer, cut back to 8.
    std::string b64(4 * ((body.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), body.data(), static_cast<int>(body.size()));
    b64.resize(static_cast<size_t>(n));
    return {{"status", 200}, {"body_b64", b64}};
}
