// HASH160, Base58Check and P2PKH address derivation per second, each next to the bare libcrypto calls
// it stands on (the baseline measured in the same run).
#include "bench/bare_multiply.h"
#include "bench/bench_timing.h"
#include "wallet/bitcoin_primitives.h"

#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <functional>

namespace {

double per_second(const std::function<void()>& body) { return 1.0 / seconds_per_call(body, 0.5, 1, 200); }

void report(const char* name, double figure, double baseline) {
    std::printf("%-28s %12.0f /s   baseline %12.0f /s   ratio %.2f\n", name, figure, baseline, figure / baseline);
}

volatile size_t sink;

}  // namespace

int main() {
    const Bytes pub = hex_decode("033d5c2875c9bd116875a71a5db64cffcb13396b163d039b1d9327824891804334");
    const std::string priv = "c28a9f80738f770d527803a566cf6fc3edf6cea586c4fc4a5223a5ad797e1ac3";

    double bare_hash = per_second([&] {
        unsigned char a[32], b[20];
        unsigned int n;
        EVP_Digest(pub.data(), pub.size(), a, &n, EVP_sha256(), nullptr);
        EVP_Digest(a, 32, b, &n, EVP_ripemd160(), nullptr);
        sink = b[0];
    });
    report("hash160", per_second([&] { sink = hash160(pub).size(); }), bare_hash);

    const Bytes h = hash160(pub);
    double bare_check = per_second([&] {
        unsigned char a[32], b[32];
        unsigned int n;
        EVP_Digest(h.data(), h.size(), a, &n, EVP_sha256(), nullptr);
        EVP_Digest(a, 32, b, &n, EVP_sha256(), nullptr);
        sink = b[0];
    });
    report("base58check_encode", per_second([&] { sink = base58check_encode(0, h).size(); }), bare_check);
    report("address_from_pubkey", per_second([&] { sink = address_from_pubkey(
                                                    "033d5c2875c9bd116875a71a5db64cffcb13396b163d039b1d9327824891804334").size(); }),
           bare_hash);
    // baseline: one scalar multiplication on a curve made once, as a caller of libcrypto would
    const BareMultiply multiply;
    const Bytes priv_bytes = hex_decode(priv);
    double bare_mul = per_second([&] { sink = multiply(priv_bytes.data()); });
    std::string out;
    report("pubkey_from_priv", per_second([&] { sink = pubkey_from_priv(priv, out); }), bare_mul);
    return 0;
}
