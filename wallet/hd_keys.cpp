/*
 * Turns the wallet's phrase into keys in stages: phrase to seed, seed to master key, four
 * derivation steps to a parent key, and one last step to the wanted key. Seed, master key and the
 * latest parent are cached in `tw_vorn`, so neighbouring keys cost a single step. The ready flags
 * alone decide whether the seed and master key are reused, and the phrase is not compared; whoever
 * changes the phrase must therefore clear the caches first. Private material held in local buffers
 * is wiped on the way out.
 */
#include "wallet/hd_keys.h"

#include "wallet/bip39_words.h"
#include "wallet/bitcoin_primitives.h"
#include "wallet/paymail_calls.h"
#include "wallet/wallet_files.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>
#include <vector>

namespace {

bool hmac_sha512(const uint8_t* key, size_t key_len, const uint8_t* data, size_t data_len, uint8_t out[64]) {
    unsigned int len = 0;
    return HMAC(EVP_sha512(), key, static_cast<int>(key_len), data, data_len, out, &len) && len == 64;
}

// Compressed public key of a 32-byte private key, through the shared key helper.
bool public_key_of(const uint8_t priv[32], uint8_t pub[33]) {
    std::string priv_hex = hex_encode(priv, 32);
    std::string pub_hex;
    bool ok = pubkey_from_priv(priv_hex, pub_hex);
    wipe_string(priv_hex);
    if (!ok) return false;
    Bytes raw = hex_decode(pub_hex);
    if (raw.size() != 33) return false;
    std::memcpy(pub, raw.data(), 33);
    return true;
}

// The derivation step proper; `parent_pub` is needed (and used) only for a normal index.
bool ckd_with_pub(const uint8_t parent[64], const uint8_t* parent_pub, uint32_t index, uint8_t child[64]) {
    uint8_t data[37];
    // A hardened step hashes a zero byte and the private key, a normal one the 33-byte public key;
    // both fill 33 bytes, and the index takes the last four.
    if (index & hardened_index) {
        data[0] = 0;
        std::memcpy(data + 1, parent, 32);
    } else {
        std::memcpy(data, parent_pub, 33);
    }
    // The index goes in big-endian: 44 | hardened_index is 0x8000002C and becomes 80 00 00 2C.
    data[33] = static_cast<uint8_t>(index >> 24);
    data[34] = static_cast<uint8_t>(index >> 16);
    data[35] = static_cast<uint8_t>(index >> 8);
    data[36] = static_cast<uint8_t>(index);
    uint8_t I[64];
    bool ok = hmac_sha512(parent + 32, 32, data, sizeof data, I);
    OPENSSL_cleanse(data, sizeof data);
    // Both numbers are 32 bytes, big-endian, so comparing bytes compares values.
    ok = ok && std::memcmp(I, curve_order, 32) < 0;

    // After an earlier failure nothing is allocated and the pointers stay null, which the free
    // calls below accept.
    BN_CTX* ctx = ok ? BN_CTX_secure_new() : nullptr;
    BIGNUM* il = ok ? BN_secure_new() : nullptr;
    BIGNUM* key = ok ? BN_secure_new() : nullptr;
    BIGNUM* n = ok ? BN_bin2bn(curve_order, 32, nullptr) : nullptr;
    // The child key is (parent + left half) mod the curve order. The padded export keeps leading
    // zero bytes, so a small key still fills 32 bytes.
    ok = ok && ctx && il && key && n && BN_bin2bn(I, 32, il) && BN_bin2bn(parent, 32, key) &&
         BN_mod_add(key, key, il, n, ctx) && !BN_is_zero(key) && BN_bn2binpad(key, child, 32) == 32;
    // The right half of the HMAC output becomes the child's chain code.
    if (ok) std::memcpy(child + 32, I + 32, 32);
    OPENSSL_cleanse(I, sizeof I);
    BN_clear_free(il);
    BN_clear_free(key);
    BN_free(n);
    BN_CTX_free(ctx);
    if (!ok) OPENSSL_cleanse(child, 64);
    return ok;
}

void clear_outputs(std::string& priv_hex, std::string& pub_hex, std::string& address) {
    wipe_string(priv_hex);
    pub_hex.clear();
    address.clear();
}

// The seed has its own flag because PBKDF2 is the slow part. The caller makes sure that the phrase
// is not empty.
bool ensure_master_key() {
    if (tw_vorn.master_ready) return true;
    if (!tw_vorn.seed_ready) {
        if (!bip39_seed(tw_vorn.mnemonic, "", tw_vorn.seed)) return false;
        tw_vorn.seed_ready = true;
    }
    if (!master_key_from_seed(tw_vorn.seed, sizeof tw_vorn.seed, tw_vorn.master)) {
        wipe_derivation_caches();
        return false;
    }
    tw_vorn.master_ready = true;
    return true;
}

// The extended key of the first four levels of `path` and its public key, from the cache when the
// same parent was derived last.
bool ensure_parent(const KeyPath& path) {
    KeyPath prefix = path;
    // Clearing the last index makes all keys of one chain share an entry: 44'/236'/1'/0/3 and
    // 44'/236'/1'/0/7 both look up 44'/236'/1'/0/0.
    prefix[4] = 0;
    if (tw_vorn.parent_ready && tw_vorn.parent_path == prefix) return true;
    // The flag drops before any work because parent_pub is written ahead of `parent` and
    // `parent_path`; a failure in between must not leave a mixed entry marked ready.
    tw_vorn.parent_ready = false;
    uint8_t key[64];
    std::memcpy(key, tw_vorn.master, 64);
    bool ok = true;
    for (int level = 0; ok && level < 4; ++level) {
        uint8_t next[64];
        // A failed step leaves `next` zeroed, so the copy below brings in no partial key and the
        // loop ends.
        ok = ckd_priv(key, path[level], next);
        std::memcpy(key, next, 64);
        OPENSSL_cleanse(next, sizeof next);
    }
    ok = ok && public_key_of(key, tw_vorn.parent_pub);
    if (ok) {
        std::memcpy(tw_vorn.parent, key, 64);
        tw_vorn.parent_path = prefix;
        tw_vorn.parent_ready = true;
    }
    OPENSSL_cleanse(key, sizeof key);
    return ok;
}

}  // namespace

bool mnemonic_is_valid(const std::string& phrase) {
    std::vector<int> indexes;
    indexes.reserve(12);  // filled in place: a reallocation would leave the first words' indexes behind
    size_t i = 0;
    while (i < phrase.size()) {
        while (i < phrase.size() && (phrase[i] == ' ' || phrase[i] == '\t')) ++i;
        size_t start = i;
        while (i < phrase.size() && phrase[i] != ' ' && phrase[i] != '\t') ++i;
        // Reached with blanks at the end of the phrase: the skip loop ran to the end and no word
        // follows.
        if (i == start) break;
        std::string word = phrase.substr(start, i - start);
        for (char& c : word)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        int index = bip39_word_index(word);
        OPENSSL_cleanse(word.data(), word.size());
        // A thirteenth word is refused before it is stored, which keeps the vector within its
        // reserved 12 entries.
        if (index < 0 || indexes.size() == 12) {
            OPENSSL_cleanse(indexes.data(), indexes.size() * sizeof(int));
            return false;
        }
        indexes.push_back(index);
    }
    if (indexes.size() != 12) {
        OPENSSL_cleanse(indexes.data(), indexes.size() * sizeof(int));
        return false;
    }
    // 12 x 11 bits = 132 bits: 128 bits of entropy, then 4 checksum bits.
    uint8_t bits[17] = {};
    // Each index is written highest bit first. Word 1, bit 5 lands at position 16, the top bit of
    // byte 2; word 11, bit 10 lands at 131, mask 0x10 of byte 16. The checksum thus fills the
    // upper half of bits[16].
    for (size_t w = 0; w < 12; ++w)
        for (int b = 0; b < 11; ++b)
            if (indexes[w] & (1 << (10 - b))) {
                size_t pos = w * 11 + static_cast<size_t>(b);
                bits[pos / 8] |= static_cast<uint8_t>(0x80 >> (pos % 8));
            }
    Bytes digest = sha256(bits, 16);
    // Only the 16 entropy bytes are hashed; the digest's top four bits must match the checksum.
    bool ok = digest.size() == 32 && (digest[0] >> 4) == (bits[16] >> 4);
    OPENSSL_cleanse(bits, sizeof bits);
    OPENSSL_cleanse(indexes.data(), indexes.size() * sizeof(int));
    if (!digest.empty()) OPENSSL_cleanse(digest.data(), digest.size());
    return ok;
}

bool check_mnemonic() { return mnemonic_is_valid(tw_vorn.mnemonic); }

// The phrase is hashed byte for byte, so differences in case or spacing that mnemonic_is_valid
// overlooks give another seed. With an empty passphrase the salt is just "mnemonic".
bool bip39_seed(const std::string& phrase, const std::string& passphrase, uint8_t seed[64]) {
    std::string salt = "mnemonic" + passphrase;
    bool ok = PKCS5_PBKDF2_HMAC(phrase.data(), static_cast<int>(phrase.size()),
                                reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), 2048,
                                EVP_sha512(), 64, seed) == 1;
    wipe_string(salt);
    if (!ok) OPENSSL_cleanse(seed, 64);
    return ok;
}

bool master_key_from_seed(const uint8_t* seed, size_t seed_len, uint8_t master[64]) {
    // Spelled as single characters so that sizeof gives 12, without a terminating zero that would
    // change the HMAC key.
    static const uint8_t key[] = {'B', 'i', 't', 'c', 'o', 'i', 'n', ' ', 's', 'e', 'e', 'd'};
    uint8_t I[64];
    // Only the first 32 bytes have to be a valid key; the chain code may hold any value.
    bool ok = hmac_sha512(key, sizeof key, seed, seed_len, I) && below_order_and_nonzero(I);
    if (ok) std::memcpy(master, I, 64);
    else OPENSSL_cleanse(master, 64);
    OPENSSL_cleanse(I, sizeof I);
    return ok;
}

bool ckd_priv(const uint8_t parent[64], uint32_t index, uint8_t child[64]) {
    if (!below_order_and_nonzero(parent)) {
        OPENSSL_cleanse(child, 64);
        return false;
    }
    uint8_t parent_pub[33];
    // A hardened index needs no public key, so `parent_pub` stays unset then and ckd_with_pub does
    // not read it.
    if (!(index & hardened_index) && !public_key_of(parent, parent_pub)) {
        OPENSSL_cleanse(child, 64);
        return false;
    }
    return ckd_with_pub(parent, parent_pub, index, child);
}

bool derive_key_path(const KeyPath& path, std::string& priv_hex, std::string& pub_hex, std::string& address) {
    clear_outputs(priv_hex, pub_hex, address);
    // The order matters: ensure_parent starts from tw_vorn.master, which ensure_master_key fills.
    if (tw_vorn.mnemonic.empty() || !ensure_master_key() || !ensure_parent(path)) return false;
    uint8_t child[64];
    // Uses the cached parent public key directly, where ckd_priv would compute it anew for a
    // normal index.
    if (!ckd_with_pub(tw_vorn.parent, tw_vorn.parent_pub, path[4], child)) return false;
    priv_hex = hex_encode(child, 32);
    OPENSSL_cleanse(child, sizeof child);
    if (pubkey_from_priv(priv_hex, pub_hex)) address = address_from_pubkey(pub_hex);
    // An empty address covers both a failed public key and a failed address, and the private key
    // must not remain in the output either way.
    if (address.empty()) {
        clear_outputs(priv_hex, pub_hex, address);
        return false;
    }
    return true;
}

bool derive_account_key(uint32_t account, uint32_t index, std::string& priv_hex, std::string& pub_hex,
                        std::string& address) {
    clear_outputs(priv_hex, pub_hex, address);
    if (account > 5 || tw_vorn.mnemonic.empty()) return false;
    return derive_key_path({44 | hardened_index, 236 | hardened_index, account | hardened_index, 0, index}, priv_hex,
                           pub_hex, address);
}

bool derive_ord_change_key(uint32_t index, std::string& priv_hex, std::string& pub_hex, std::string& address) {
    clear_outputs(priv_hex, pub_hex, address);
    if (tw_vorn.mnemonic.empty()) return false;
    return derive_key_path({44 | hardened_index, 236 | hardened_index, 5 | hardened_index, 1, index}, priv_hex,
                           pub_hex, address);
}

bool apply_hd_keys() {
    if (!tw_vorn.hd) return !tw_vorn.address.empty();
    // With recv[1] at 4, a `show` of 9 becomes 4.
    if (tw_vorn.show > tw_vorn.recv[1]) tw_vorn.show = tw_vorn.recv[1];

    // Deriving into locals keeps the present receive key intact when the derivation fails.
    std::string priv, pub, address;
    if (!derive_account_key(1, tw_vorn.show, priv, pub, address)) return false;
    // Has to run before the new address is moved in, or the two would always be equal and a
    // balance of the former address would linger.
    if (address != tw_vorn.address) tw_vorn.last_balance = -1;
    wipe_string(tw_vorn.priv);
    tw_vorn.priv = std::move(priv);
    tw_vorn.pub = std::move(pub);
    tw_vorn.address = std::move(address);

    std::string identity_priv;
    // Only the public key and address of the identity are kept. On failure both are left empty,
    // while the receive key above has already been replaced.
    bool ok = derive_key_path({44 | hardened_index, 236 | hardened_index, 100 | hardened_index, 0, 0}, identity_priv,
                              tw_vorn.identity_pub, tw_vorn.identity);
    wipe_string(identity_priv);
    if (!ok) return false;

    std::string ord_priv, ord_pub, ord_address;
    // The ordinals address is optional: failing to derive it skips the registry update but does
    // not change the result.
    if (derive_key_path({44 | hardened_index, 236 | hardened_index, 5 | hardened_index, 0, tw_vorn.recv[5]}, ord_priv,
                        ord_pub, ord_address)) {
        wipe_string(ord_priv);
        if (!tw_vorn.identity_pub.empty() && !ord_address.empty()) paymail_calls().set_ord_address_all(ord_address);
    }
    return true;
}
