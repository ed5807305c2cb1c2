// Wallet load from a TW-REST1 file, seed derivation, and 1,000 receive addresses, each next to the
// bare library calls it stands on, measured in the same run.
#include "bench/bare_multiply.h"
#include "bench/bench_timing.h"
#include "wallet/file_ops.h"
#include "wallet/hd_keys.h"
#include "wallet/tw_vorn_wallet.h"
#include "wallet/wallet_files.h"
#include "wallet/wallet_registry.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#ifdef _WIN32
#include <windows.h>
#include <wincrypt.h>
#endif

namespace {

// Seconds per call of `body`, over at least a fifth of a second of calls.
double seconds_per_call(const std::function<void()>& body) { return ::seconds_per_call(body, 0.2); }

// The figure and its baseline are measured in alternating rounds and the best round of each is
// kept, so load from other processes on the machine skews neither side.
void compare(const char* name, const std::function<void()>& figure, const std::function<void()>& baseline) {
    double best_figure = 1e9, best_baseline = 1e9;
    for (int round = 0; round < 5; ++round) {
        best_baseline = std::min(best_baseline, seconds_per_call(baseline));
        best_figure = std::min(best_figure, seconds_per_call(figure));
    }
    std::printf("%-30s %10.3f ms   baseline %10.3f ms   ratio %.2f\n", name, best_figure * 1e3, best_baseline * 1e3,
                best_figure / best_baseline);
}

volatile size_t sink;

const char* const phrase =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

void bare_pbkdf2() {
    unsigned char seed[64];
    PKCS5_PBKDF2_HMAC(phrase, static_cast<int>(std::strlen(phrase)), reinterpret_cast<const unsigned char*>("mnemonic"),
                      8, 2048, EVP_sha512(), 64, seed);
    sink = seed[0];
}

}  // namespace

int main() {
    const BareMultiply multiply;
    const unsigned char key[32] = {0x1f, 0x2e, 0x3d, 0x4c, 0x5b, 0x6a, 0x79, 0x88, 0x97, 0xa6, 0xb5,
                                   0xc4, 0xd3, 0xe2, 0xf1, 0x01, 0x12, 0x23, 0x34, 0x45, 0x56, 0x67,
                                   0x78, 0x89, 0x9a, 0xab, 0xbc, 0xcd, 0xde, 0xef, 0xf0, 0x0f};

    compare("bip39_seed", [] {
            uint8_t seed[64];
            bip39_seed(phrase, "", seed);
            sink = seed[0];
        }, bare_pbkdf2);

    // 1,000 receive addresses after the seed and master key are cached, as address discovery runs.
    tw_vorn = TwVornSession{};
    tw_vorn.mnemonic = phrase;
    std::string priv, pub, address;
    derive_account_key(1, 0, priv, pub, address);
    compare("1000 receive addresses", [&] {
            for (uint32_t i = 0; i < 1000; ++i) derive_account_key(1, i, priv, pub, address);
            wipe_string(priv);
        }, [&] {
            for (int i = 0; i < 1000; ++i) sink = multiply(key);
        });

#ifdef _WIN32
    // A wallet load: DPAPI, the phrase check, PBKDF2 and the receive, identity and ordinals keys. Each
    // of those paths ends in two normal levels, and BIP32 needs the parent's public key at each normal
    // level besides the key's own public key: three multiplications per key, nine in all.
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    const std::string base = std::string(temp) + "qm_wallet_bench_" + std::to_string(GetCurrentProcessId());
    make_folders(base);
    SetEnvironmentVariableA("LOCALAPPDATA", base.c_str());
    const std::string id = "w1700000000000";
    const std::string inner = std::string("{\"mnemonic\": \"") + phrase + "\", \"recv\": [0, 0, 0, 0, 0, 0]}";
    make_folders(parent_folder(wallet_file_path(id)));
    save_rest_envelope(wallet_file_path(id), inner);
    std::string envelope_text;
    read_file_text(wallet_file_path(id), envelope_text);
    const Bytes blob = hex_decode(nlohmann::json::parse(envelope_text)["ct"].get<std::string>());

    compare("tw_vorn_load_wallet", [&] {
            tw_vorn = TwVornSession{};
            tw_vorn.bound_wallet_id = id;
            sink = tw_vorn_load_wallet();
        }, [&] {
            DATA_BLOB in{static_cast<DWORD>(blob.size()), const_cast<BYTE*>(blob.data())};
            DATA_BLOB out{};
            if (CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
                LocalFree(out.pbData);
            bare_pbkdf2();
            for (int i = 0; i < 9; ++i) sink = multiply(key);
        });
    tw_vorn = TwVornSession{};
    delete_file(wallet_file_path(id));
#endif
    return 0;
}
