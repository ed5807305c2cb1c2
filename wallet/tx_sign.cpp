/*
 * Serialises transactions and signs their inputs. For a signature, the hashes over all inputs and
 * outputs are made once, combined with the data of one input into a digest, signed with ECDSA, and
 * stored with the public key as that input's unlocking script. Version, sequence and lock time
 * must be the same in `serialize_tx` and in the digest, or the signatures do not match the
 * transaction. Inputs and outputs must be final before signing, since each digest covers them all.
 * Failures travel as empty byte strings or false.
 */
#include "wallet/tx_sign.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/obj_mac.h>

#include <algorithm>

namespace {

constexpr uint32_t kTxVersion = 1;
constexpr uint32_t kSequenceFinal = 0xFFFFFFFF;
// SIGHASH_ALL (0x01) with the fork id flag (0x40). The digest takes it as 4 bytes, the signature
// only as its low byte.
constexpr uint32_t kSighashAllForkId = 0x41;

// The curve and its order are read-only once made; every thread shares them.
struct Curve {
    EC_GROUP* group = nullptr;
    BIGNUM* order = nullptr;
    BIGNUM* half_order = nullptr;
};

const Curve& curve() {
    // Initialisation of a function-local static is thread-safe, so the first callers may race
    // here. If a step fails, `half_order` is null or still zero, which the signer checks.
    static const Curve c = [] {
        Curve made;
        made.group = EC_GROUP_new_by_curve_name(NID_secp256k1);
        made.order = BN_new();
        made.half_order = BN_new();
        if (made.group && made.order && made.half_order && EC_GROUP_get_order(made.group, made.order, nullptr) == 1)
            BN_rshift1(made.half_order, made.order);
        return made;
    }();
    return c;
}

// Display-order txid hex to its serialised 32 bytes; empty unless it decodes to exactly 32.
Bytes txid_le(const std::string& txid) {
    Bytes b = hex_decode(txid);
    if (b.size() != 32) return {};
    std::reverse(b.begin(), b.end());
    return b;
}

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// Used for both the serialised transaction and the outputs hash, so the two see the same bytes.
void append_output(Bytes& out, const TxOutput& o) {
    append_u64_le(out, static_cast<uint64_t>(o.value));
    append_varint(out, o.locking_script.size());
    append(out, o.locking_script);
}

}  // namespace

Bytes op_return_script(const Bytes& data) {
    Bytes script = {0x00, 0x6A};
    if (!data.empty()) push_script_data(script, data);
    return script;
}

// Makes a DER signature whose s is at most half the curve order. For any valid s, order - s is
// valid too, and nodes relay only the lower one. `der` is left empty on failure.
bool ecdsa_sign_low_s(const std::string& private_key_hex, const uint8_t digest[32], Bytes& der) {
    der.clear();
    const Curve& c = curve();
    if (!c.group || !c.half_order || BN_is_zero(c.half_order)) return false;
    Bytes priv = hex_decode(private_key_hex);
    if (priv.size() != 32) {
        OPENSSL_cleanse(priv.data(), priv.size());
        return false;
    }
    // The scalar must be from 1 to order - 1, which is tested before the key is set. It is held in
    // a secure BIGNUM and cleared when freed; the decoded bytes are wiped as soon as they have
    // been copied into it.
    BIGNUM* d = BN_secure_new();
    if (d) BN_bin2bn(priv.data(), 32, d);
    OPENSSL_cleanse(priv.data(), priv.size());
    EC_KEY* key = EC_KEY_new();
    ECDSA_SIG* sig = nullptr;
    bool ok = false;
    // The public point is not needed to sign, and computing it would double the cost of a signature.
    if (d && key && !BN_is_zero(d) && BN_cmp(d, c.order) < 0 && EC_KEY_set_group(key, c.group) == 1 &&
        EC_KEY_set_private_key(key, d) == 1) {
        sig = ECDSA_do_sign(digest, 32, key);
    }
    if (sig) {
        const BIGNUM* r = nullptr;
        const BIGNUM* s = nullptr;
        ECDSA_SIG_get0(sig, &r, &s);
        bool normal = true;
        // In small numbers: with an order of 23 the half is 11, so an s of 15 becomes 23 - 15 = 8,
        // while an s of 11 stays.
        if (BN_cmp(s, c.half_order) > 0) {
            BIGNUM* low = BN_new();
            // ECDSA_SIG_set0 takes ownership of both numbers and frees the old pair, so r must be
            // passed as a copy even though its value does not change.
            BIGNUM* r_copy = BN_dup(r);
            if (low && r_copy && BN_sub(low, c.order, s) == 1 && ECDSA_SIG_set0(sig, r_copy, low) == 1) {
                low = r_copy = nullptr;  // owned by sig now
            } else {
                normal = false;
            }
            BN_free(low);
            BN_free(r_copy);
        }
        int len = normal ? i2d_ECDSA_SIG(sig, nullptr) : 0;
        if (len > 0) {
            der.resize(static_cast<size_t>(len));
            // i2d_ECDSA_SIG moves the pointer it is given past the written bytes, hence a separate
            // variable.
            unsigned char* p = der.data();
            if (i2d_ECDSA_SIG(sig, &p) == len) ok = true;
            else der.clear();
        }
    }
    ECDSA_SIG_free(sig);
    EC_KEY_free(key);
    BN_clear_free(d);
    return ok;
}

// Returns an empty result when a txid does not decode to 32 bytes; the coin selection relies on
// that to refuse a coin. With no inputs or outputs the result is still 10 bytes long, so empty
// always means failure.
Bytes serialize_tx(const std::vector<TwVornUtxo>& inputs, const std::vector<TxOutput>& outputs, bool sizing) {
    Bytes out;
    out.reserve(10 + inputs.size() * 148 + outputs.size() * 34);
    append_u32_le(out, kTxVersion);
    append_varint(out, inputs.size());
    for (const TwVornUtxo& in : inputs) {
        Bytes prev = txid_le(in.txid);
        if (prev.empty()) return {};
        append(out, prev);
        append_u32_le(out, static_cast<uint32_t>(in.vout));
        if (sizing) {
            // Stands for the unlocking script of a compressed key: 1 + 72 for the largest low-s
            // signature with its type byte, 1 + 33 for the public key, 107 in all. Real signatures
            // may be shorter, so the fee is not underestimated. With outpoint, length and sequence
            // an input takes 36 + 1 + 107 + 4 = 148 bytes.
            out.push_back(0x6B);
            out.insert(out.end(), 107, 0x00);
        } else {
            append_varint(out, in.unlocking_script.size());
            append(out, in.unlocking_script);
        }
        append_u32_le(out, kSequenceFinal);
    }
    append_varint(out, outputs.size());
    for (const TxOutput& o : outputs) append_output(out, o);
    append_u32_le(out, 0);
    return out;
}

// These three hashes are the same for every input, so signing 100 inputs needs them only once. A
// txid of the wrong length gives an empty midstate, which `forkid_sighash` turns into an empty
// digest.
SighashMidstate sighash_midstate(const std::vector<SighashInput>& inputs, const std::vector<TxOutput>& outputs) {
    Bytes prevouts, sequences, outs;
    prevouts.reserve(inputs.size() * 36);
    sequences.reserve(inputs.size() * 4);
    for (const SighashInput& in : inputs) {
        if (in.txid_le.size() != 32) return {};
        append(prevouts, in.txid_le);
        append_u32_le(prevouts, in.vout);
        append_u32_le(sequences, in.sequence);
    }
    for (const TxOutput& o : outputs) append_output(outs, o);
    return {sha256d(prevouts), sha256d(sequences), sha256d(outs)};
}

SighashMidstate tx_sighash_midstate(const std::vector<TwVornUtxo>& inputs, const std::vector<TxOutput>& outputs) {
    std::vector<SighashInput> view;
    view.reserve(inputs.size());
    // A bad txid becomes an empty entry here and is caught by the length check in
    // `sighash_midstate`.
    for (const TwVornUtxo& in : inputs) view.push_back({txid_le(in.txid), static_cast<uint32_t>(in.vout), kSequenceFinal});
    return sighash_midstate(view, outputs);
}

// The order and widths of the fields are fixed by the signature scheme; any change gives a digest
// that verifiers do not compute. With a 25-byte P2PKH script code the preimage is 182 bytes.
Bytes forkid_sighash(uint32_t version, const SighashMidstate& mid, const SighashInput& input, const Bytes& script_code,
                     int64_t amount, uint32_t lock_time, uint32_t sighash_type) {
    if (mid.hash_prevouts.size() != 32 || mid.hash_sequence.size() != 32 || mid.hash_outputs.size() != 32 ||
        input.txid_le.size() != 32)
        return {};
    Bytes pre;
    pre.reserve(4 + 32 + 32 + 36 + 9 + script_code.size() + 8 + 4 + 32 + 4 + 4);
    append_u32_le(pre, version);
    append(pre, mid.hash_prevouts);
    append(pre, mid.hash_sequence);
    append(pre, input.txid_le);
    append_u32_le(pre, input.vout);
    append_varint(pre, script_code.size());
    append(pre, script_code);
    // The amount is part of the digest, so a coin with a wrong `satoshis` gets a signature that
    // does not verify.
    append_u64_le(pre, static_cast<uint64_t>(amount));
    append_u32_le(pre, input.sequence);
    append(pre, mid.hash_outputs);
    append_u32_le(pre, lock_time);
    append_u32_le(pre, sighash_type);
    return sha256d(pre);
}

// Hashes all inputs and outputs on each call. For several inputs, make the midstate once and use
// the other overload.
bool sign_tx_inputs(TwVornUtxo& input, const std::vector<TwVornUtxo>& inputs, const std::vector<TxOutput>& outputs,
                    const Hash160& script_hash, const std::string& private_key_hex, const std::string& public_key_hex) {
    return sign_tx_inputs(input, tx_sighash_midstate(inputs, outputs), script_hash, private_key_hex, public_key_hex);
}

// Signs one input. The two keys must belong together, since nothing here derives one from the
// other. `input` is changed only at the end, so a failure leaves its old unlocking script.
bool sign_tx_inputs(TwVornUtxo& input, const SighashMidstate& mid, const Hash160& script_hash,
                    const std::string& private_key_hex, const std::string& public_key_hex) {
    Bytes pub = hex_decode(public_key_hex);
    if (pub.empty()) return false;
    // `script_hash` matters only for a coin without its own locking script.
    const Bytes script_code = input.locking_script.empty() ? p2pkh_script(script_hash.data()) : input.locking_script;
    SighashInput self{txid_le(input.txid), static_cast<uint32_t>(input.vout), kSequenceFinal};
    Bytes digest = forkid_sighash(kTxVersion, mid, self, script_code, input.satoshis, 0, kSighashAllForkId);
    if (digest.size() != 32) return false;
    Bytes der;
    if (!ecdsa_sign_low_s(private_key_hex, digest.data(), der)) return false;
    // The type byte follows the DER bytes inside the same push, so it must be added before the
    // script is put together.
    der.push_back(static_cast<uint8_t>(kSighashAllForkId));
    Bytes unlocking;
    unlocking.reserve(der.size() + pub.size() + 2);
    push_script_data(unlocking, der);
    push_script_data(unlocking, pub);
    input.unlocking_script = std::move(unlocking);
    return true;
}
