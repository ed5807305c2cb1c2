/*
 * Carries requests from the rest of the program to the wallet state: it derives keys on fixed
 * paths, signs and verifies messages, and assembles and pays letter transactions. Functions here
 * that read the shared tw_vorn take wallet_mutex, load the wallet through hd_loaded or
 * tw_vorn_load_wallet, and only then use its fields or derive from it;
 * tw_vorn_app_address_unlocked leaves both steps to its caller. Signature verification and
 * letter_tx_outputs work on their arguments alone.
 */
#include "wallet/session_ops.h"

#include "core/service_settings.h"
#include "wallet/bitcoin_primitives.h"
#include "wallet/hd_keys.h"
#include "wallet/paymail_calls.h"
#include "wallet/payments.h"
#include "wallet/signed_message.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/tw_vorn_wallet.h"
#include "wallet/tx_sign.h"
#include "wallet/wallet_files.h"
#include "wallet/wallet_lock.h"
#include "wallet/wallet_registry.h"
#include "wallet/wallet_view.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>

namespace {

const char* const not_connected = "Vorn HD wallet not connected";

constexpr KeyPath identity_path = {44 | hardened_index, 236 | hardened_index, 100 | hardened_index, 0, 0};
constexpr KeyPath qk_path = {44 | hardened_index, 236 | hardened_index, 102 | hardened_index, 0, 0};
constexpr uint32_t app_account = 3;

// Caller holds wallet_mutex.
bool hd_loaded() { return tw_vorn_load_wallet() && tw_vorn.hd; }

// r and s of a DER signature made over the digest, 32 bytes each.
bool sign_compact(const std::string& private_key_hex, const uint8_t digest[32], uint8_t out[64]) {
    Bytes der;
    if (!ecdsa_sign_low_s(private_key_hex, digest, der)) return false;
    const unsigned char* cursor = der.data();
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der.size()));
    if (!sig) return false;
    // Padding to 32 bytes keeps r and s at fixed offsets: a 31-byte r gets one leading zero byte
    // and s still begins at out + 32. A value that does not fit makes BN_bn2binpad return -1, so
    // the comparison fails.
    bool ok = BN_bn2binpad(ECDSA_SIG_get0_r(sig), out, 32) == 32 && BN_bn2binpad(ECDSA_SIG_get0_s(sig), out + 32, 32) == 32;
    ECDSA_SIG_free(sig);
    return ok;
}

}  // namespace

bool tw_vorn_is_ready() {
    // Read before the lock: another instance or the companion may have changed the file meanwhile.
    const std::string named = app_mode ? read_bound_wallet_id() : std::string();
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    // In app mode, an empty binding both in the file and in memory answers false before hd_loaded
    // runs, so no load is attempted. One of the two being set is enough to go on.
    const bool ready = !(app_mode && named.empty() && tw_vorn.bound_wallet_id.empty()) && hd_loaded();
    // Published while the lock is held, so concurrent callers publish their answers in the order
    // in which they found them.
    publish_wallet_ready(ready);
    return ready;
}

std::string tw_vorn_paymail_alias() {
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    if (!tw_vorn_load_wallet()) return {};
    paymail_calls().sync_paymail_alias(false);
    return tw_vorn.paymail;
}

std::string tw_vorn_house_paymail() {
    const std::string alias = tw_vorn_paymail_alias();
    return alias.empty() || house_host.empty() ? std::string() : alias + "@" + house_host;
}

bool tw_vorn_identity_key(std::string& private_key_hex, std::string& error) {
    wipe_string(private_key_hex);
    error.clear();
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    if (!hd_loaded()) {
        error = not_connected;
        return false;
    }
    std::string pub, address;
    // A failed derivation and a key that is not 64 hex digits end in the same error with the
    // output wiped, so a partial key never reaches the caller.
    if (tw_vorn.mnemonic.empty() || !derive_key_path(identity_path, private_key_hex, pub, address) ||
        private_key_hex.size() != 64) {
        wipe_string(private_key_hex);
        error = "could not derive Vorn identity key";
        return false;
    }
    return true;
}

bool tw_vorn_sign_message(const std::string& message, std::string& public_key_hex, std::string& signature,
                          std::string& error) {
    public_key_hex.clear();
    signature.clear();
    error.clear();
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    if (!hd_loaded()) {
        error = not_connected;
        return false;
    }
    std::string priv, pub, address;
    if (tw_vorn.mnemonic.empty() || !derive_key_path(identity_path, priv, pub, address) || priv.size() != 64) {
        wipe_string(priv);
        error = "could not derive Vorn identity key";
        return false;
    }
    uint8_t digest[32];
    uint8_t compact[64];
    bool ok = tw_vorn_message_digest(message, digest) && sign_compact(priv, digest, compact);
    // The second digest is tried only after the first attempt failed. tw_vorn_verify_message ends
    // with the plain SHA-256 too, so a signature made this way still verifies there.
    if (!ok) {
        Bytes plain = sha256(reinterpret_cast<const uint8_t*>(message.data()), message.size());
        ok = plain.size() == 32 && sign_compact(priv, plain.data(), compact);
    }
    wipe_string(priv);
    if (!ok) {
        error = "Vorn identity sign failed";
        return false;
    }
    // 64 bytes make 21 full Base64 groups and one holding a single byte, so 88 characters ending
    // in "=="; the 89th place is for the zero that EVP_EncodeBlock appends.
    char text[89] = {};
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text), compact, sizeof compact);
    public_key_hex = pub;
    signature.assign(text, 88);
    return true;
}

bool tw_vorn_verify_signature(const std::string& public_key_hex, const uint8_t digest[32],
                              const uint8_t signature[64]) {
    if (!digest || !signature) return false;
    const Bytes pub = hex_decode(public_key_hex);
    if (pub.size() != 33 && pub.size() != 65) return false;
    EC_KEY* key = EC_KEY_new_by_curve_name(NID_secp256k1);
    EC_POINT* point = key ? EC_POINT_new(EC_KEY_get0_group(key)) : nullptr;
    ECDSA_SIG* sig = ECDSA_SIG_new();
    BIGNUM* r = BN_bin2bn(signature, 32, nullptr);
    BIGNUM* s = BN_bin2bn(signature + 32, 32, nullptr);
    // The chain stops at the first failure. EC_POINT_oct2point refuses bytes that are not a point
    // on the curve, and ECDSA_SIG_set0 comes last so that ok also tells whether r and s changed
    // owner.
    bool ok = key && point && sig && r && s &&
              EC_POINT_oct2point(EC_KEY_get0_group(key), point, pub.data(), pub.size(), nullptr) == 1 &&
              EC_KEY_set_public_key(key, point) == 1 && ECDSA_SIG_set0(sig, r, s) == 1;
    if (ok) r = s = nullptr;  // owned by sig now
    // ECDSA_do_verify returns 1 for a match, 0 for a mismatch and -1 for an error; comparing with
    // 1 keeps an error from counting as a match.
    ok = ok && ECDSA_do_verify(digest, 32, sig, key) == 1;
    // After the hand-over r and s are null and BN_free ignores them; after an earlier failure they
    // still belong to this function and are freed here.
    BN_free(r);
    BN_free(s);
    ECDSA_SIG_free(sig);
    EC_POINT_free(point);
    EC_KEY_free(key);
    return ok;
}

bool tw_vorn_verify_message(const std::string& public_key_hex, const std::string& message,
                            const uint8_t signature[64]) {
    uint8_t digest[32];
    if (tw_vorn_message_digest(message, digest) && tw_vorn_verify_signature(public_key_hex, digest, signature))
        return true;
    // Below 65,536 bytes the short-length digest equals the one just tried, so a second check
    // could not change the answer.
    if (message.size() >= 0x10000 && tw_vorn_message_digest_short_length(message, digest) &&
        tw_vorn_verify_signature(public_key_hex, digest, signature))
        return true;
    const Bytes plain = sha256(reinterpret_cast<const uint8_t*>(message.data()), message.size());
    return plain.size() == 32 && tw_vorn_verify_signature(public_key_hex, plain.data(), signature);
}

bool derive_qk_key(std::string& public_key_hex, std::string& private_key_hex, std::string& address,
                   std::string& error) {
    public_key_hex.clear();
    wipe_string(private_key_hex);
    address.clear();
    error.clear();
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    if (!hd_loaded()) {
        error = not_connected;
        return false;
    }
    // Both keys and the address come from one derivation and are returned together or not at all:
    // a single wrong length clears all three.
    if (tw_vorn.mnemonic.empty() || !derive_key_path(qk_path, private_key_hex, public_key_hex, address) ||
        private_key_hex.size() != 64 || public_key_hex.size() != 66 || address.empty()) {
        wipe_string(private_key_hex);
        public_key_hex.clear();
        address.clear();
        error = "could not derive the QK key";
        return false;
    }
    return true;
}

std::string tw_vorn_app_address_unlocked(int index) {
    if (index < 0 || tw_vorn.mnemonic.empty()) return {};
    std::string priv, pub, address;
    derive_account_key(app_account, static_cast<uint32_t>(index), priv, pub, address);
    wipe_string(priv);
    return address;
}

std::string tw_vorn_app_address(int index) {
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    return hd_loaded() ? tw_vorn_app_address_unlocked(index) : std::string();
}

std::string tw_vorn_export_app_key(int index) {
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    // The cast folds two range checks into one: -1 becomes 4294967295 and is turned away just as 2
    // is. A bad index returns before any wallet load.
    if (static_cast<unsigned>(index) > 1u || !hd_loaded()) return {};
    std::string priv, pub, address;
    if (!derive_account_key(app_account, static_cast<uint32_t>(index), priv, pub, address)) return {};
    Bytes raw = hex_decode(priv);
    wipe_string(priv);
    std::string wif = raw.size() == 32 ? make_wif(raw) : std::string();
    // The WIF is built by now, so the decoded copy can go. The returned string still encodes the
    // private key and needs the same care.
    OPENSSL_cleanse(raw.data(), raw.size());
    return wif;
}

bool letter_tx_outputs(const std::string& letter_address, const std::string& second_address,
                       const std::string& toll_address, int64_t toll_sats, const std::string& letter,
                       std::vector<TxOutput>& outputs, std::string& error) {
    outputs.clear();
    error.clear();
    auto pay_to = [&outputs](const std::string& address, int64_t sats) {
        uint8_t hash[20];
        if (!base58check_decode(address, hash)) return false;
        outputs.push_back({sats, p2pkh_script(hash)});
        return true;
    };
    bool ok = true;
    // With A as both letter and second address and a toll of 500 to B, the outputs are 1 sat to A,
    // 500 to B and the 0-sat letter: the equal text drops the second payment. Once ok is false,
    // the later payments are skipped.
    if (!letter_address.empty()) ok = pay_to(letter_address, 1);
    if (ok && !second_address.empty() && second_address != letter_address) ok = pay_to(second_address, 1);
    if (ok && toll_sats > 0 && !toll_address.empty()) ok = pay_to(toll_address, toll_sats);
    if (!ok) {
        outputs.clear();
        error = "error: bad address.";
        return false;
    }
    outputs.push_back({0, op_return_script(Bytes(letter.begin(), letter.end()))});
    return true;
}

std::string tw_vorn_send_to_address(const std::string& source, const std::string& destination, int64_t sats,
                                    const std::string& op_return) {
    return send_from_address(source, destination, sats, op_return);
}

std::string tw_vorn_send_letter_tx(const std::string& letter_address, const std::string& second_address,
                                   const std::string& toll_address, int64_t toll_sats, const std::string& letter) {
    if (!tw_vorn_is_ready())
        return "error: Vorn wallet not connected. Create or Restore in Vorn, then Connect in the app.";
    if (letter.empty()) return "error: empty letter.";
    if (toll_sats < 0) return "error: the toll is not a number.";
    if (toll_sats > 100000000) return "error: the toll cannot be above 1 BSV.";
    WalletLock lock(wallet_mutex);
    // Asked again under this lock: tw_vorn_is_ready released its own on return, and the wallet may
    // have changed in between.
    if (!hd_loaded()) return "error: no Tarrowick Vorn wallet. Use vorn create first.";
    std::vector<TxOutput> outputs;
    std::string error;
    if (!letter_tx_outputs(letter_address, second_address, toll_address, toll_sats, letter, outputs, error))
        return error;
    // The lock object itself is handed over because the payment releases it around its refresh
    // requests; do not rely on wallet fields read before this call once it returns.
    return pay_outputs(lock, outputs);
}
