// Signing and verifying per second, and building and signing a 100-input payment, each next to the
// bare libcrypto calls a caller holding ready keys would make (the baseline measured in the same run).
#include "wallet/tx_build.h"
#include "wallet/tx_sign.h"

#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/obj_mac.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Calls per second over at least one second. The clock is read once per batch, so its cost is
// spread over `batch` calls. The last batch runs to its end and is counted in both n and elapsed.
double per_second(const std::function<void()>& body, int batch) {
    using clock = std::chrono::steady_clock;
    long n = 0;
    auto t0 = clock::now();
    double elapsed = 0;
    do {
        for (int i = 0; i < batch; ++i) body();
        n += batch;
        elapsed = std::chrono::duration<double>(clock::now() - t0).count();
    } while (elapsed < 1.0);
    return n / elapsed;
}

// Both figures are rates, so a ratio below 1 means the measured code is slower than its baseline.
void report(const char* name, double figure, double baseline) {
    std::printf("%-34s %10.1f /s   baseline %10.1f /s   ratio %.2f\n", name, figure, baseline, figure / baseline);
}

volatile size_t sink;

// Builds a key with its public half already computed, so the baseline loops pay for no key setup.
// `priv_hex` must decode to at least 32 bytes, as BN_bin2bn reads that many. The caller frees the
// result with EC_KEY_free.
EC_KEY* ready_key(const std::string& priv_hex) {
    Bytes priv = hex_decode(priv_hex);
    EC_KEY* key = EC_KEY_new_by_curve_name(NID_secp256k1);
    BIGNUM* d = BN_bin2bn(priv.data(), 32, nullptr);
    EC_POINT* pub = EC_POINT_new(EC_KEY_get0_group(key));
    // With no second point given, this multiplies the curve's generator by d, which is the public
    // key.
    EC_POINT_mul(EC_KEY_get0_group(key), pub, d, nullptr, nullptr, nullptr);
    EC_KEY_set_private_key(key, d);
    EC_KEY_set_public_key(key, pub);
    // The setters above copied the point and the number, so the local ones are released here.
    EC_POINT_free(pub);
    BN_free(d);
    return key;
}

}  // namespace

int main() {
    const std::string priv = "c28a9f80738f770d527803a566cf6fc3edf6cea586c4fc4a5223a5ad797e1ac3";
    EC_KEY* key = ready_key(priv);
    const Bytes digest = sha256(Bytes{1, 2, 3});
    unsigned char buf[80];
    unsigned int len = 0;

    double bare_sign = per_second([&] { sink = ECDSA_sign(0, digest.data(), 32, buf, &len, key); }, 50);
    Bytes der;
    report("ecdsa_sign_low_s", per_second([&] { sink = ecdsa_sign_low_s(priv, digest.data(), der); }, 50), bare_sign);

    ECDSA_sign(0, digest.data(), 32, buf, &len, key);
    // A DER signature varies in length, so only the `len` bytes written are kept, not the whole
    // buffer.
    const Bytes raw_sig(buf, buf + len);
    ecdsa_sign_low_s(priv, digest.data(), der);
    double bare_verify = per_second([&] { sink = ECDSA_verify(0, digest.data(), 32, raw_sig.data(), (int)raw_sig.size(), key); }, 50);
    report("verify of a low-S signature",
           per_second([&] { sink = ECDSA_verify(0, digest.data(), 32, der.data(), (int)der.size(), key); }, 50), bare_verify);

    // 100 coins of one key, spent in full: selection, sizing, the shared hashes once, 100 signatures
    std::string pub;
    pubkey_from_priv(priv, pub);
    Hash160 h{};
    Bytes hb = hash160(hex_decode(pub));
    std::copy(hb.begin(), hb.end(), h.begin());
    std::vector<TwVornUtxo> coins;
    for (int i = 0; i < 100; ++i) {
        TwVornUtxo u;
        // Hashing the index gives every coin its own txid, so no two inputs spend the same output.
        u.txid = hex_encode(sha256(Bytes{static_cast<uint8_t>(i)}));
        u.vout = i;
        u.satoshis = 1000;
        u.height = 5;
        u.private_key = priv;
        u.public_key = pub;
        u.hash160 = h;
        coins.push_back(u);
    }
    // Spends 98,000 of the 100,000 satoshis, leaving 2,000 for the fee. Any 99 coins would leave
    // only 1,000.
    const int64_t amount = 100 * 1000 - 2000;
    auto build_and_sign = [&] {
        // Selection works on its own copy, so each call starts from the same 100 coins.
        std::vector<TwVornUtxo> sel = coins;
        std::vector<TxOutput> outs;
        int64_t fee;
        std::string error;
        // Stops the run if the build fails or picks fewer coins, since the figure would then not
        // describe 100 inputs.
        if (!build_payment_tx(sel, outs, h, h, amount, "", fee, error) || sel.size() != 100) std::abort();
        // Taken after the build, when inputs and outputs are settled, because all the signatures
        // below share these hashes.
        SighashMidstate mid = tx_sighash_midstate(sel, outs);
        for (auto& in : sel) sign_tx_inputs(in, mid, in.hash160, in.private_key, in.public_key);
        sink = serialize_tx(sel, outs, false).size();
    };
    // baseline: per input one double SHA-256 of a preimage and one signature with a ready key
    Bytes preimage(4 + 32 + 32 + 36 + 26 + 8 + 4 + 32 + 4 + 4, 0x5A);
    // The preimage lengths add up to 182 bytes, as in a BIP143 preimage whose script code is a
    // 25-byte P2PKH script and its length byte. Changing the first byte gives each round a
    // different digest.
    auto bare_100 = [&] {
        for (int i = 0; i < 100; ++i) {
            preimage[0] = static_cast<uint8_t>(i);
            Bytes d = sha256d(preimage);
            ECDSA_sign(0, d.data(), 32, buf, &len, key);
        }
    };
    // One call on either side makes 100 signatures, so these rates count whole payments, not
    // signatures.
    report("build and sign, 100 inputs", per_second(build_and_sign, 2), per_second(bare_100, 2));
    EC_KEY_free(key);
    return 0;
}
