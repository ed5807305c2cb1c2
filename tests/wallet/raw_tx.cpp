/*
 * Reads raw transactions and signatures for the tests, with OpenSSL doing the curve work. Reader
 * walks the bytes and parse_raw_tx builds the fields from it; split_unlocking_script then
 * separates an input's signature and key for openssl_verify and der_has_low_s.
 */
#include "raw_tx.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/obj_mac.h>

#include <algorithm>

namespace {

struct Reader {
    const Bytes& b;
    size_t at = 0;
    // Once false it stays false, so callers may read several fields and check it once.
    bool ok = true;
    uint64_t le(int n) {
        if (at + n > b.size()) {
            ok = false;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) v |= uint64_t(b[at + i]) << (8 * i);
        at += n;
        return v;
    }
    uint64_t varint() {
        uint64_t first = le(1);
        if (first < 0xFD) return first;
        // The first byte chooses the width: FD 2C 01 reads two bytes and gives 300.
        return le(first == 0xFD ? 2 : first == 0xFE ? 4 : 8);
    }
    Bytes take(uint64_t n) {
        // Compares with the bytes left instead of adding to `at`, so a huge length cannot wrap
        // around.
        if (!ok || n > b.size() - at) {
            ok = false;
            return {};
        }
        Bytes out(b.begin() + at, b.begin() + at + n);
        at += n;
        return out;
    }
};

}  // namespace

bool parse_raw_tx(const Bytes& raw, RawTx& tx) {
    Reader r{raw};
    tx = RawTx{};
    tx.version = static_cast<uint32_t>(r.le(4));
    uint64_t n = r.varint();
    for (uint64_t i = 0; i < n && r.ok; ++i) {
        RawTxInput in;
        in.txid_le = r.take(32);
        in.vout = static_cast<uint32_t>(r.le(4));
        in.script = r.take(r.varint());
        in.sequence = static_cast<uint32_t>(r.le(4));
        tx.inputs.push_back(in);
    }
    n = r.varint();
    for (uint64_t i = 0; i < n && r.ok; ++i) {
        TxOutput o;
        o.value = static_cast<int64_t>(r.le(8));
        o.locking_script = r.take(r.varint());
        tx.outputs.push_back(o);
    }
    tx.lock_time = static_cast<uint32_t>(r.le(4));
    // Bytes left over after the lock time make the parse fail.
    return r.ok && r.at == raw.size();
}

std::string txid_of(const Bytes& raw) {
    Bytes h = sha256d(raw);
    std::reverse(h.begin(), h.end());
    return hex_encode(h);
}

std::string display_txid(const Bytes& txid_le) {
    Bytes b(txid_le.rbegin(), txid_le.rend());
    return hex_encode(b);
}

bool split_unlocking_script(const Bytes& script, Bytes& signature, Bytes& public_key) {
    // Up to 75, the first byte is itself the length of the push.
    if (script.empty() || script[0] > 75) return false;
    size_t n1 = script[0];
    if (1 + n1 >= script.size()) return false;
    size_t n2 = script[1 + n1];
    // Both pushes must fill the script exactly: 71 and 33 bytes need 2 + 71 + 33 = 106.
    if (n2 > 75 || 2 + n1 + n2 != script.size()) return false;
    signature.assign(script.begin() + 1, script.begin() + 1 + n1);
    public_key.assign(script.begin() + 2 + n1, script.end());
    return true;
}

bool openssl_verify(const Bytes& public_key, const Bytes& digest, const Bytes& der) {
    EC_KEY* key = EC_KEY_new_by_curve_name(NID_secp256k1);
    const unsigned char* p = public_key.data();
    bool ok = false;
    // o2i_ECPublicKey needs a key with its curve already set. ECDSA_verify returns -1 on error,
    // hence the comparison with 1.
    if (key && o2i_ECPublicKey(&key, &p, static_cast<long>(public_key.size())))
        ok = ECDSA_verify(0, digest.data(), static_cast<int>(digest.size()), der.data(), static_cast<int>(der.size()), key) == 1;
    EC_KEY_free(key);
    return ok;
}

bool der_has_low_s(const Bytes& der) {
    const unsigned char* p = der.data();
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
    if (!sig) return false;
    EC_GROUP* group = EC_GROUP_new_by_curve_name(NID_secp256k1);
    BIGNUM* half = BN_new();
    EC_GROUP_get_order(group, half, nullptr);
    // Shifting right halves the group order, rounding down; an s equal to that half still counts
    // as low.
    BN_rshift1(half, half);
    bool low = BN_cmp(ECDSA_SIG_get0_s(sig), half) <= 0;
    BN_free(half);
    EC_GROUP_free(group);
    ECDSA_SIG_free(sig);
    return low;
}
