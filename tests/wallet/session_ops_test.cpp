// The session operations over a bound HD wallet of the fixed-paths phrase (keys checked against the
// independently computed fixture), and their answers without a usable wallet.
#include "wallet/session_ops.h"

#include "core/service_settings.h"
#include "pay_test_support.h"
#include "raw_tx.h"
#include "support/test_peers.h"
#include "wallet/broadcast.h"
#include "support/test_data.h"
#include "wallet/connect.h"
#include "wallet/bitcoin_primitives.h"
#include "wallet/connect_test_support.h"
#include "wallet/file_ops.h"
#include "wallet/signed_message.h"
#include "wallet/tx_sign.h"
#include "wallet/wallet_files.h"
#include "wallet/wallet_registry.h"
#include "wallet/wallet_test_hooks.h"

#include <openssl/ecdsa.h>
#include <openssl/evp.h>

#include <gtest/gtest.h>

namespace {

// Every test starts with a TwoWalletApp of its own and no wallet bound, and calls bind_wallet when
// it needs one. fixture() looks up the expected key, public key or address by derivation path, so
// the expectations do not come from the functions under test.
class SessionOps : public testing::Test {
  protected:
    TwoWalletApp app;
    std::string fixture(const char* path, const char* field) { return app.fixture(path, field); }
};

// r and s of a DER signature as 64 bytes.
bool compact_of(const Bytes& der, uint8_t out[64]) {
    // d2i_ECDSA_SIG moves the pointer it is given past the bytes it has read, so it gets a copy.
    const unsigned char* p = der.data();
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
    if (!sig) return false;
    // BN_bn2binpad fills up with zeros on the left and returns the width. Without the padding an r
    // or s with a leading zero byte would come out shorter, and s would start at the wrong place.
    bool ok = BN_bn2binpad(ECDSA_SIG_get0_r(sig), out, 32) == 32 && BN_bn2binpad(ECDSA_SIG_get0_s(sig), out + 32, 32) == 32;
    // The get0 calls lend pointers into sig, so r and s must be copied out before this.
    ECDSA_SIG_free(sig);
    return ok;
}

}  // namespace

// The functions that report an error must also clear their results, so that a caller who overlooks
// the false return does not go on with an old key. The address and export calls have no error
// argument and answer with an empty string.
TEST_F(SessionOps, NothingAnswersWithoutABoundHdWallet) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
    } cases[] = {
        {"unbound", [] {}},
        {"bound to a missing file", [] { bind_wallet("w9"); }},
        {"bound to a sealed wallet", [] { put_file(wallet_file_path("w1") + ".seal", ""); bind_wallet("w1"); }},
        {"bound to a legacy single-key wallet", [] {
             put_file(wallet_file_path("w1"), nlohmann::json({{"priv", std::string(63, '0') + "1"}}).dump());
             bind_wallet("w1");
         }},
    };
    // The cases run in order against one app, so the binding and the files of an earlier case are
    // still there when the next one prepares.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        EXPECT_FALSE(tw_vorn_is_ready());
        // Filled beforehand so that the checks for empty strings show a clearing and not merely an
        // untouched variable.
        std::string priv = "x", pub = "x", address = "x", error;
        EXPECT_FALSE(tw_vorn_identity_key(priv, error));
        EXPECT_EQ(priv, "");
        EXPECT_EQ(error, "Vorn HD wallet not connected");
        EXPECT_FALSE(derive_qk_key(pub, priv, address, error));
        EXPECT_TRUE(pub.empty() && priv.empty() && address.empty());
        EXPECT_EQ(error, "Vorn HD wallet not connected");
        EXPECT_EQ(tw_vorn_app_address(0), "");
        EXPECT_EQ(tw_vorn_export_app_key(0), "");
        std::string signature = "x";
        EXPECT_FALSE(tw_vorn_sign_message("hi", pub, signature, error));
        EXPECT_TRUE(pub.empty() && signature.empty());
        EXPECT_EQ(error, "Vorn HD wallet not connected");
    }
}

// Each purpose has its own hardened account: 100' for the identity key, 102' for derive_qk_key and
// 3' for the app keys, whose index is the last step of the path. Moving one of these paths would
// give existing wallets other keys and addresses.
TEST_F(SessionOps, BoundWalletGivesItsFixedKeys) {
    bind_wallet("w1");
    EXPECT_TRUE(tw_vorn_is_ready());

    std::string priv, pub, address, error;
    ASSERT_TRUE(tw_vorn_identity_key(priv, error)) << error;
    EXPECT_EQ(priv, fixture("m/44'/236'/100'/0/0", "priv"));
    ASSERT_TRUE(derive_qk_key(pub, priv, address, error)) << error;
    EXPECT_EQ(pub, fixture("m/44'/236'/102'/0/0", "pub"));
    EXPECT_EQ(priv, fixture("m/44'/236'/102'/0/0", "priv"));
    EXPECT_EQ(address, fixture("m/44'/236'/102'/0/0", "address"));

    EXPECT_EQ(tw_vorn_app_address(0), fixture("m/44'/236'/3'/0/0", "address"));
    EXPECT_EQ(tw_vorn_app_address(1), fixture("m/44'/236'/3'/0/1", "address"));
    // Any index has an address; only the export is limited to the two app keys.
    EXPECT_EQ(tw_vorn_app_address(2).size() >= 26, true);
    // A negative index has no address, while index 2 above has one.
    EXPECT_EQ(tw_vorn_app_address(-1), "");
    for (int index : {0, 1}) {
        const std::string key = index ? "m/44'/236'/3'/0/1" : "m/44'/236'/3'/0/0";
        // The export is in WIF and the fixture holds hex, so the expected text is built from the
        // decoded key.
        EXPECT_EQ(tw_vorn_export_app_key(index), make_wif(hex_decode(fixture(key.c_str(), "priv"))));
    }
    EXPECT_EQ(tw_vorn_export_app_key(2), "");
    EXPECT_EQ(tw_vorn_export_app_key(-1), "");
}

// The lengths reach the edges of the message prefix: nothing at all, a short text, and 70000
// bytes, which no longer fit a two-byte length.
TEST_F(SessionOps, SignedMessagesOfTheIdentityKeyVerify) {
    bind_wallet("w1");
    for (const std::string& message : {std::string(), std::string("Skrit letter"), std::string(70000, 'q')}) {
        std::string pub, signature, error;
        ASSERT_TRUE(tw_vorn_sign_message(message, pub, signature, error)) << error;
        EXPECT_EQ(pub, fixture("m/44'/236'/100'/0/0", "pub"));
        // 64 bytes are 21 groups of three and one byte over, so base64 gives 22 groups of four, 88
        // characters, the last two of them "=".
        ASSERT_EQ(signature.size(), 88u);
        EXPECT_EQ(signature.substr(86), "==");
        unsigned char raw[66] = {};
        // EVP_DecodeBlock counts padding as data: 88 characters give 66 bytes, of which the last
        // two are zeros. The buffer must hold all 66, though the signature is only the first 64.
        ASSERT_EQ(EVP_DecodeBlock(raw, reinterpret_cast<const unsigned char*>(signature.data()), 88), 66);
        uint8_t digest[32];
        tw_vorn_message_digest(message, digest);
        EXPECT_TRUE(tw_vorn_verify_signature(pub, digest, raw));
    }
}

// Two digests exist for one long message, depending on how the signer wrote its length, and
// tw_vorn_verify_message has to accept both. Lengths of 300 and 65535 fit two bytes and give the
// same digest either way; 65536 and 70000 do not.
TEST_F(SessionOps, LongMessagesSignedWithTheirLengthCutTo16BitsStillVerify) {
    bind_wallet("w1");
    std::string priv, error;
    ASSERT_TRUE(tw_vorn_identity_key(priv, error)) << error;
    std::string pub, ignored;
    // Signed only to obtain the public key; the signature is not used.
    ASSERT_TRUE(tw_vorn_sign_message("x", pub, ignored, error)) << error;
    for (size_t length : {size_t{300}, size_t{65535}, size_t{65536}, size_t{70000}}) {
        SCOPED_TRACE(length);
        const std::string message(length, 'q');
        // a peer that writes 0xFD and the low two bytes of any length
        Bytes pre{0x18};
        // The 0x18 before this text is its length, 24 bytes including the newline.
        for (char ch : std::string("Bitcoin Signed Message:\n")) pre.push_back(static_cast<uint8_t>(ch));
        pre.push_back(0xFD);
        // The low byte goes first and everything above 16 bits is lost. 70000 is 0x11170, so 0x70
        // and 0x11 are written and the message claims 4464 bytes; 65536 is written as two zeros.
        pre.push_back(static_cast<uint8_t>(length));
        pre.push_back(static_cast<uint8_t>(length >> 8));
        pre.insert(pre.end(), message.begin(), message.end());
        const Bytes peer_digest = sha256d(pre);
        Bytes der;
        ASSERT_TRUE(ecdsa_sign_low_s(priv, peer_digest.data(), der));
        const unsigned char* cursor = der.data();
        ECDSA_SIG* parsed = d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der.size()));
        ASSERT_NE(parsed, nullptr);
        uint8_t sig[64];
        BN_bn2binpad(ECDSA_SIG_get0_r(parsed), sig, 32);
        BN_bn2binpad(ECDSA_SIG_get0_s(parsed), sig + 32, 32);
        ECDSA_SIG_free(parsed);
        EXPECT_TRUE(tw_vorn_verify_message(pub, message, sig));
        EXPECT_FALSE(tw_vorn_verify_message(pub, message + "!", sig)) << "another message";
        // our own signature keeps the full varint and verifies too
        std::string own_pub, own_sig;
        ASSERT_TRUE(tw_vorn_sign_message(message, own_pub, own_sig, error)) << error;
        unsigned char raw[66] = {};
        ASSERT_EQ(EVP_DecodeBlock(raw, reinterpret_cast<const unsigned char*>(own_sig.data()), 88), 66);
        EXPECT_TRUE(tw_vorn_verify_message(pub, message, raw));
        uint8_t full[32];
        ASSERT_TRUE(tw_vorn_message_digest(message, full));
        // Below 0x10000 the cut length is the full length, so the digests must agree; from there
        // on they must differ, or the test would not be exercising the second form.
        EXPECT_EQ(hex_encode(full, 32) == hex_encode(peer_digest), length < 0x10000);
    }
    wipe_string(priv);
}

// The alias is stored tidied: "@Ann " becomes "ann", without the sign, the space or the capital. A
// house paymail needs both an alias and a configured host, and if either is missing the answer is
// empty and not half an address.
TEST_F(SessionOps, HousePaymailOnlyWithAnAlias) {
    EXPECT_EQ(tw_vorn_paymail_alias(), "");
    EXPECT_EQ(tw_vorn_house_paymail(), "");
    bind_wallet("w1");
    EXPECT_EQ(tw_vorn_house_paymail(), "") << "no alias: not \"@\" and the host";
    tw_vorn_disconnect();
    put_hd_wallet("w2", second_phrase, "@Ann ");
    bind_wallet("w2");
    EXPECT_EQ(tw_vorn_paymail_alias(), "ann");
    // house_host is a global that other tests share, so its value is kept and put back at the end.
    const std::string saved = house_host;
    house_host = "house.example";
    EXPECT_EQ(tw_vorn_house_paymail(), "ann@house.example");
    house_host.clear();
    EXPECT_EQ(tw_vorn_house_paymail(), "") << "no house configured: no house paymail";
    house_host = saved;
}

// Each call has a single thing wrong with it, so the message shows which check refused. The first
// one has valid arguments and only lacks a bound wallet.
TEST_F(SessionOps, LetterPaymentRefusalsComeBeforeAnyCoinIsTouched) {
    const std::string a = fixture("m/44'/236'/3'/0/0", "address");
    EXPECT_EQ(tw_vorn_send_letter_tx(a, a, a, 10, "letter"),
              "error: Vorn wallet not connected. Create or Restore in Vorn, then Connect in the app.");
    bind_wallet("w1");
    EXPECT_EQ(tw_vorn_send_letter_tx(a, a, a, 10, ""), "error: empty letter.");
    EXPECT_EQ(tw_vorn_send_letter_tx(a, a, a, -1, "letter"), "error: the toll is not a number.");
    // One BSV is 100000000 satoshis, so this is the smallest toll above the limit.
    EXPECT_EQ(tw_vorn_send_letter_tx(a, a, a, 100000001, "letter"), "error: the toll cannot be above 1 BSV.");
    EXPECT_EQ(tw_vorn_send_letter_tx(a, "1NotAnAddress", a, 10, "letter"), "error: bad address.");
}

// The binding file gone while the session still names the wallet: the loaded wallet answers.
TEST_F(SessionOps, ReadyAnswersFromTheSessionWhenTheBindingFileVanishes) {
    bind_wallet("w1");
    // Asked once before the deletion, so that the missing file is the only difference between the
    // two answers.
    ASSERT_TRUE(tw_vorn_is_ready());
    ASSERT_TRUE(delete_file(bind_file_path()));
    EXPECT_TRUE(tw_vorn_is_ready());
}

// Verification needs only the public key, the digest and the 64 bytes of r and s, so this test
// runs without an app or a bound wallet.
TEST(SessionVerify, SignaturesOfTheIdentityKeyVerify) {
    const std::string priv = std::string(63, '0') + "7";
    std::string pub;
    ASSERT_TRUE(pubkey_from_priv(priv, pub));
    Bytes digest = sha256(Bytes{'h', 'i'});
    Bytes der;
    ASSERT_TRUE(ecdsa_sign_low_s(priv, digest.data(), der));
    uint8_t sig[64];
    ASSERT_TRUE(compact_of(der, sig));
    EXPECT_TRUE(tw_vorn_verify_signature(pub, digest.data(), sig));

    Bytes other = sha256(Bytes{'h', 'o'});
    EXPECT_FALSE(tw_vorn_verify_signature(pub, other.data(), sig));
    // A 32-byte "key" is refused before any parsing; a 33-byte one that is no point fails to parse.
    EXPECT_FALSE(tw_vorn_verify_signature(pub.substr(2), digest.data(), sig));
    // The point keeps its 32 bytes and only the prefix is wrong: compressed keys start with 02 or
    // 03. The next case has the right number of characters but is not hex.
    EXPECT_FALSE(tw_vorn_verify_signature("05" + pub.substr(2), digest.data(), sig));
    EXPECT_FALSE(tw_vorn_verify_signature("zz" + pub.substr(2), digest.data(), sig));

    // The high-s twin (n - s) verifies as well.
    BIGNUM* n = BN_new();
    BIGNUM* s = BN_bin2bn(sig + 32, 32, nullptr);
    BN_hex2bn(&n, "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141");
    // With (r, s) valid, (r, n - s) is valid too under ECDSA. The signer delivers the lower of the
    // two, so this produces the upper one, which the verifier has to accept from signers that do
    // not normalise.
    BN_sub(s, n, s);
    uint8_t high[64];
    std::copy(sig, sig + 32, high);
    ASSERT_EQ(BN_bn2binpad(s, high + 32, 32), 32);
    BN_free(n);
    BN_free(s);
    EXPECT_TRUE(tw_vorn_verify_signature(pub, digest.data(), high));
}

// The order is fixed: letter address, second address, toll, then the data output with value 0. The
// two addresses get 1 satoshi each, and an address that is empty or repeats the first one gets no
// output. The toll is left out when its amount is 0 or its address is empty.
TEST(LetterTx, OutputsInOrderWithoutDuplicatesOrEmptyTolls) {
    const nlohmann::json paths = read_test_json("wallet/hd_fixed_paths.json");
    const std::string a = paths["paths"][3]["address"], b = paths["paths"][4]["address"], t = paths["paths"][0]["address"];
    auto script_of = [](const std::string& address) {
        uint8_t hash[20];
        // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and this lambda
        // must return a script.
        EXPECT_TRUE(base58check_decode(address, hash));
        return p2pkh_script(hash);
    };
    const std::string letter = "sealed letter";
    const Bytes data = op_return_script(Bytes(letter.begin(), letter.end()));
    struct Case {
        std::string letter_address, second, toll_address;
        int64_t toll;
        std::vector<TxOutput> expected;
    } cases[] = {
        {a, b, t, 500, {{1, script_of(a)}, {1, script_of(b)}, {500, script_of(t)}, {0, data}}},
        {a, a, t, 500, {{1, script_of(a)}, {500, script_of(t)}, {0, data}}},
        {a, b, t, 0, {{1, script_of(a)}, {1, script_of(b)}, {0, data}}},
        {a, b, "", 500, {{1, script_of(a)}, {1, script_of(b)}, {0, data}}},
        {"", b, t, 7, {{1, script_of(b)}, {7, script_of(t)}, {0, data}}},
    };
    for (const auto& c : cases) {
        std::vector<TxOutput> outputs;
        std::string error;
        ASSERT_TRUE(letter_tx_outputs(c.letter_address, c.second, c.toll_address, c.toll, letter, outputs, error));
        // The sizes must agree before the loop indexes both lists.
        ASSERT_EQ(outputs.size(), c.expected.size());
        for (size_t i = 0; i < outputs.size(); ++i) {
            EXPECT_EQ(outputs[i].value, c.expected[i].value) << i;
            EXPECT_EQ(outputs[i].locking_script, c.expected[i].locking_script) << i;
        }
    }
    std::vector<TxOutput> outputs;
    std::string error;
    // The second pair has a good first address and a bad second one, so the empty list afterwards
    // shows that no partial result is handed out. An address starting with 3 is the
    // pay-to-script-hash form, for which a P2PKH script would be wrong.
    for (const auto& bad : {std::pair<std::string, std::string>{"1BadAddress", b}, {a, "3J98t1WpEZ73CNmQviecrnyiWrnqRhWNLy"}}) {
        EXPECT_FALSE(letter_tx_outputs(bad.first, bad.second, t, 10, letter, outputs, error));
        EXPECT_EQ(error, "error: bad address.");
        EXPECT_TRUE(outputs.empty());
    }
    // An empty toll address merely drops the toll, but one that cannot be decoded refuses the
    // whole letter.
    EXPECT_FALSE(letter_tx_outputs(a, b, "not-an-address", 10, letter, outputs, error));
}

// The letter transaction paid through the held lock: the asked-for outputs in order, then the change.
TEST_F(SessionOps, LetterTransactionIsPaidWithItsOutputsInOrder) {
    QM_REQUIRE_PEERS();
    // These settings are globals shared with other tests, so they are saved here and put back at
    // the end.
    const int saved_woc = woc_broadcast_timeout, saved_arc = arc_broadcast_timeout, saved_pause = presence_pause_ms;
    woc_broadcast_timeout = arc_broadcast_timeout = 2;
    presence_pause_ms = 20;
    bind_wallet("w1");
    ASSERT_TRUE(tw_vorn_is_ready());
    ServiceScope scope("letter/");
    const std::string current = fixture("m/44'/236'/1'/0/0", "address");
    const std::string coin = hex_encode(sha256(Bytes{0x5c}));
    // The wallet's only coin: 20000 satoshis listed at the current address. The outputs take 1 + 1
    // + 700 = 702, which leaves enough for the fee and a change output.
    const nlohmann::json listed =
        nlohmann::json::array({{{"tx_hash", coin}, {"tx_pos", 0}, {"value", 20000}, {"height", 100}}});
    scripted::route("GET", path_of(scope.woc) + "/address/" + current + "/unspent/all",
                    nlohmann::json::array({{{"json", listed}}}));
    // One broadcast service answers with an error and the other accepts after a delay, so the
    // payment has to succeed on a single acceptance.
    scripted::route("POST", path_of(scope.woc) + "/tx/raw", nlohmann::json::array({{{"status", 500}, {"body", "busy"}}}));
    scripted::route("POST", path_of(scope.arc) + "/v1/tx",
                    nlohmann::json::array({{{"json", {{"txStatus", "SEEN_ON_NETWORK"}}}, {"delay", 0.6}}}));
    TxWatcher watch(scope, {{true}});

    const std::string recipient = "1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2";
    const std::string toll_to = fixture("m/44'/236'/0'/0/0", "address");
    const std::string skrit = tw_vorn_app_address(1);
    const std::string result = tw_vorn_send_letter_tx(recipient, skrit, toll_to, 700, "sealed envelope");
    ASSERT_EQ(result.rfind("success: ", 0), 0u) << result;
    ASSERT_EQ(watch.seen().size(), 1u);
    RawTx tx;
    ASSERT_TRUE(parse_raw_tx(hex_decode(watch.seen()[0]), tx));
    std::vector<TxOutput> expected;
    std::string error;
    // The expected list comes from letter_tx_outputs itself, whose order the LetterTx test pins;
    // what is checked here is that paying and signing keep that order and put the change last.
    ASSERT_TRUE(letter_tx_outputs(recipient, skrit, toll_to, 700, "sealed envelope", expected, error));
    ASSERT_EQ(tx.outputs.size(), expected.size() + 1);  // then the change
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(tx.outputs[i].value, expected[i].value) << i;
        EXPECT_EQ(tx.outputs[i].locking_script, expected[i].locking_script) << i;
    }
    // The txid is computed from the bytes the peer received, so the reported id must belong to the
    // transaction that was really sent.
    EXPECT_EQ(result, "success: " + txid_of(hex_decode(watch.seen()[0])));
    woc_broadcast_timeout = saved_woc;
    arc_broadcast_timeout = saved_arc;
    presence_pause_ms = saved_pause;
}
