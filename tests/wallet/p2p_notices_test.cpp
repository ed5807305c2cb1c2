/*
 * Tests the registry of payment notices and the worker that delivers them. Registering keeps one
 * notice per address; starting the notices with a finished transaction takes out those whose
 * address and amount match an output and posts the transaction to their URLs from a background
 * thread. The tests look into the registry under its own mutex and call the start function with
 * the wallet mutex held. A hook counts the workers that have ended, which lets a test wait for its
 * own before it checks the recorded requests.
 */
#include "pay_test_support.h"
#include "support/test_peers.h"
#include "wallet/bitcoin_primitives.h"
#include "wallet/hd_keys.h"
#include "wallet/p2p_notices.h"
#include "wallet/signed_message.h"
#include "wallet/wallet_lock.h"
#include "wallet/wallet_test_hooks.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

using nlohmann::json;

namespace {

// This helper and the two after it lock the registry mutex themselves. It is not recursive, so
// they must not be called while a test already holds it.
void clear_notices() {
    std::lock_guard<std::mutex> lock(p2p_notice_mutex);
    p2p_notices.clear();
}

size_t notice_count() {
    std::lock_guard<std::mutex> lock(p2p_notice_mutex);
    return p2p_notices.size();
}

bool has_notice(const std::string& address) {
    std::lock_guard<std::mutex> lock(p2p_notice_mutex);
    return p2p_notices.count(address) > 0;
}

TxOutput pay_to(const std::string& address, int64_t sats) {
    uint8_t h[20];
    EXPECT_TRUE(base58check_decode(address, h));
    return TxOutput{sats, p2pkh_script(h)};
}

// The same number gives the same address each time. It is cut to one byte, so numbers 256 apart
// would collide.
std::string address_n(int n) {
    return base58check_encode(0x00, hash160(Bytes{static_cast<uint8_t>(n), 0x77}));
}

// The compressed public key a Base64 compact signature of `message` recovers to.
std::string recover_hex(const std::string& message, const std::string& b64) {
    Bytes sig(b64.size());
    // A 65-byte signature takes 88 Base64 characters, and EVP_DecodeBlock counts the padding as
    // data and returns 66. The test is therefore for fewer than 65, which also catches the -1
    // returned for bad text.
    if (EVP_DecodeBlock(sig.data(), reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size())) < 65)
        return {};
    uint8_t digest[32];
    tw_vorn_message_digest(message, digest);
    EC_GROUP* g = EC_GROUP_new_by_curve_name(NID_secp256k1);
    BIGNUM* r = BN_bin2bn(sig.data() + 1, 32, nullptr);
    BIGNUM* s = BN_bin2bn(sig.data() + 33, 32, nullptr);
    EC_POINT* q = EC_POINT_new(g);
    std::string out;
    unsigned char enc[33];
    // In a compact signature the first byte is 27 plus the recovery number, plus 4 for a
    // compressed key. Masking with 3 drops that 4: 32 - 27 = 5, and 5 & 3 = 1.
    if (recover_pubkey(g, digest, r, s, (sig[0] - 27) & 3, q) &&
        EC_POINT_point2oct(g, q, POINT_CONVERSION_COMPRESSED, enc, 33, nullptr) == 33)
        out = hex_encode(enc, 33);
    EC_POINT_free(q);
    BN_free(r);
    BN_free(s);
    EC_GROUP_free(g);
    return out;
}

// Counts the notice workers that have ended, so a test ends only after its worker has: a worker
// still in libcurl while the process exits races the libraries' own clean-up.
struct FinishedWorkers {
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by the mutex. It only grows, so a test must compare it with a value read before its
    // own worker started.
    int count = 0;
};

FinishedWorkers& finished_workers() {
    // Made once, on the first call, which also installs the hook; that call has to come before the
    // worker is started, or its end is not counted. The object is not deleted, so the pointer in
    // the hook stays valid while the process exits.
    static FinishedWorkers* workers = [] {
        auto* made = new FinishedWorkers;
        p2p_notices_test_finished = [made] {
            std::lock_guard<std::mutex> lock(made->mutex);
            ++made->count;
            made->changed.notify_all();
        };
        return made;
    }();
    return *workers;
}

bool wait_for_finished_workers(int count) {
    FinishedWorkers& workers = finished_workers();
    std::unique_lock<std::mutex> lock(workers.mutex);
    // The condition is checked before the first wait, so a worker that ended earlier is not
    // missed.
    return workers.changed.wait_for(lock, std::chrono::seconds(120), [&] { return workers.count >= count; });
}

}  // namespace

TEST(P2PNotices, RegistrationSkipsIncompleteNoticesAndDropsOnlyTheOldest) {
    clear_notices();
    // Each of the four calls lacks one thing: the amount, the reference, the address or the URL.
    // The fourth argument may be empty, as the accepted notices below show.
    register_p2p_notice(address_n(1), "https://h/p2p", "ref", "", 0);
    register_p2p_notice(address_n(1), "https://h/p2p", "", "", 10);
    register_p2p_notice("", "https://h/p2p", "ref", "", 10);
    register_p2p_notice(address_n(1), "", "ref", "", 10);
    EXPECT_EQ(notice_count(), 0u);

    // The registry holds 33 notices at most. The thirty-fourth, for address 40, pushes out the one
    // registered first.
    for (int i = 0; i < 33; ++i) register_p2p_notice(address_n(i), "https://h/p2p", "ref" + std::to_string(i), "", 10 + i);
    EXPECT_EQ(notice_count(), 33u);
    register_p2p_notice(address_n(40), "https://h/p2p", "ref40", "", 50);
    EXPECT_EQ(notice_count(), 33u);
    EXPECT_TRUE(has_notice(address_n(40)));
    EXPECT_FALSE(has_notice(address_n(0)));  // the oldest went
    EXPECT_TRUE(has_notice(address_n(1)));

    // A notice older than 15 minutes is dropped at the next registration; a fresh one replaces.
    {
        std::lock_guard<std::mutex> lock(p2p_notice_mutex);
        // 15 minutes are 900 seconds, so 901 is just past the limit. The block releases the mutex
        // before the next registration.
        p2p_notices[address_n(5)].registered_at -= std::chrono::seconds(901);
    }
    register_p2p_notice(address_n(1), "https://h/other", "new", "", 99);
    EXPECT_FALSE(has_notice(address_n(5)));
    // Taken only after the last has_notice call, which needs the same mutex.
    std::lock_guard<std::mutex> lock(p2p_notice_mutex);
    EXPECT_EQ(p2p_notices[address_n(1)].reference, "new");
    EXPECT_EQ(p2p_notices[address_n(1)].sats, 99);
}

TEST(P2PNotices, MatchedOutputsArePostedInOrderWithASignatureOfTheTxid) {
    QM_REQUIRE_PEERS();
    clear_notices();
    load_test_hd_wallet();
    const std::string a = scripted::unique_path("p2p/a"), b = scripted::unique_path("p2p/b"),
                      c = scripted::unique_path("p2p/c");
    for (const auto& p : {a, b, c}) scripted::route("POST", p, json::array({{{"json", {{"success", true}}}}}));
    register_p2p_notice(address_n(1), scripted::https_url(a), "ref-a", "me@tarrowick.test", 1000);
    register_p2p_notice(address_n(2), scripted::https_url(b), "ref-b", "", 2000);
    register_p2p_notice(address_n(3), scripted::https_url(c), "ref-c", "", 3000);
    const std::string txid(64, 'e'), hex = "0100beef";
    // output 0: registered address, other amount; outputs 1 and 2 match
    std::vector<TxOutput> outputs = {pay_to(address_n(3), 2999), pay_to(address_n(2), 2000), pay_to(address_n(1), 1000)};
    // Read before the start, because earlier tests may already have raised the count. The call
    // also makes sure that the hook is in place.
    const int finished_before = [] {
        FinishedWorkers& workers = finished_workers();
        std::lock_guard<std::mutex> lock(workers.mutex);
        return workers.count;
    }();
    {
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        start_p2p_notices(hex, txid, outputs);
    }
    ASSERT_TRUE(wait_for_finished_workers(finished_before + 1)) << "the notice worker did not end";
    // The prefix covers all three routes. The worker has already ended, so a wrong post to the
    // third one would show up here as an extra request.
    json got = wait_for_requests(scripted::unique_path("p2p/"), 2, 10);
    ASSERT_EQ(got.size(), 2u) << got.dump();
    // Delivery follows the order of the outputs, not of registration: output 1 pays address 2 and
    // output 2 pays address 1, so b comes before a.
    EXPECT_EQ(got[0]["path"], b);
    EXPECT_EQ(got[1]["path"], a);
    // The output paid 2999 where 3000 was registered, so this notice stays, while the delivered
    // ones are removed.
    EXPECT_TRUE(has_notice(address_n(3)));
    EXPECT_FALSE(has_notice(address_n(1)));

    std::string identity_pub;
    {
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        identity_pub = tw_vorn.identity_pub;
    }
    json body = json::parse(got[1]["body"].get<std::string>());
    // nlohmann's dump sorts the keys and adds no spaces, so equality after parsing and dumping
    // proves both about the text that was sent.
    EXPECT_EQ(got[1]["body"].get<std::string>(), body.dump());  // compact, keys in order
    EXPECT_EQ(body["hex"], hex);
    EXPECT_EQ(body["reference"], "ref-a");
    EXPECT_EQ(body["metadata"]["note"], "payment");
    EXPECT_EQ(body["metadata"]["sender"], "me@tarrowick.test");
    EXPECT_EQ(body["metadata"]["pubkey"], identity_pub);
    // The signature covers the txid as text. Recovering the identity key from it proves both the
    // signer and the message.
    EXPECT_EQ(recover_hex(txid, body["metadata"]["signature"]), identity_pub);
}

TEST(P2PNotices, NothingIsSentWithoutAMatchOrWithoutAPhrase) {
    QM_REQUIRE_PEERS();
    clear_notices();
    load_test_hd_wallet();
    const std::string a = scripted::unique_path("p2p/a");
    scripted::route("POST", a, json::array({{{"json", {{"success", true}}}}}));
    register_p2p_notice(address_n(1), scripted::https_url(a), "ref-a", "", 1000);
    {
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        // The calls fail for different reasons: an address nobody registered, a txid of 63 digits,
        // an empty transaction and a wallet without its phrase. Clearing the phrase comes last
        // because it would block the other calls as well.
        start_p2p_notices("00", std::string(64, 'e'), {pay_to(address_n(9), 1000)});
        start_p2p_notices("00", std::string(63, 'e'), {pay_to(address_n(1), 1000)});
        start_p2p_notices("", std::string(64, 'e'), {pay_to(address_n(1), 1000)});
        tw_vorn.mnemonic.clear();
        start_p2p_notices("00", std::string(64, 'e'), {pay_to(address_n(1), 1000)});
    }
    EXPECT_TRUE(has_notice(address_n(1)));
    // A request that should not happen can only be waited for, so this gives it half a second to
    // appear.
    EXPECT_EQ(wait_for_requests(a, 1, 0.5).size(), 0u);
}
