// Following an inscription to where it lies, reading that output for spending and finding its key,
// against the scripted explorer and indexer.
#include "ordinals/inscription_locate.h"

#include "ordinals/chain_caches.h"
#include "ordinals/inscription_script.h"
#include "ordinals/ord_cache.h"
#include "ordinals/ordinals_fixtures.h"
#include "ordinals/owned_ordinals.h"
#include "wallet/coin_test_support.h"
#include "wallet/connect.h"
#include "wallet/connect_test_support.h"
#include "wallet/session_ops.h"
#include "wallet/wallet_lock.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Binds wallet "w1" against a scripted chain. The cache of spent answers is emptied first so that
// one test's spends cannot answer for another. A wallet that is not ready ends the test in SetUp,
// as the cases need its keys and owned list.
class Locate : public testing::Test {
  protected:
    TwoWalletApp app;
    ChainScope chain;
    void SetUp() override {
        clear_spent_cache();
        bind_wallet("w1");
        ASSERT_TRUE(tw_vorn_is_ready());
    }
    // Turns a fixture address into its 20-byte hash. A bad address is reported as a failure and
    // does not stop the test.
    Hash160 hash(const std::string& path) {
        Hash160 h{};
        EXPECT_TRUE(base58check_decode(app.fixture(path, "address"), h.data()));
        return h;
    }
    // The two helpers script two different sources: this one the indexer's record of an output,
    // the next one the explorer's answer on whether an output is spent and by which transaction.
    void txo(const std::string& outpoint, const json& record) { chain.ord("/txos/" + outpoint, {ok_json(record)}); }
    void spent_by(const std::string& txid, int vout, const std::string& spender) {
        chain.woc("/tx/" + txid + "/" + std::to_string(vout) + "/spent", {ok_json({{"txid", spender}})});
    }
};

}  // namespace

TEST_F(Locate, FollowsTransfersAndStopsOnLoopsGapsAndOutages) {
    QM_REQUIRE_PEERS();
    const std::string o = label_txid("three-hops"), s1 = label_txid("hop-1"), s2 = label_txid("hop-2"), s3 = label_txid("hop-3");
    // The explorer is scripted for the origin alone; the later hops follow the "spend" field of
    // the indexer's records.
    spent_by(o, 0, s1);
    txo(o + "_0", {{"spend", s1}});
    txo(s1 + "_0", {{"origin", label_txid("another") + "_0"}});
    // Output 0 of this transaction belongs to another origin, so the search has to go on to output
    // 1. The origin is an object here and plain text in the next hop; both forms have to match.
    txo(s1 + "_1", {{"origin", {{"outpoint", o + "_0"}}}, {"spend", s2}});
    txo(s2 + "_0", {{"origin", o + "_0"}, {"spend", s3}});
    // An empty "spend" ends the walk, so the answer is output 2. Outputs 0 and 1 have no record
    // and are passed over.
    txo(s3 + "_2", {{"origin", o + "_0"}, {"spend", ""}});

    const std::string loop = label_txid("loop"), l1 = label_txid("loop-1"), l2 = label_txid("loop-2");
    spent_by(loop, 0, l1);
    txo(loop + "_0", {{"spend", l1}});
    txo(l1 + "_0", {{"origin", loop + "_0"}, {"spend", l2}});
    // The second hop points back to the first. The walk has to notice this and give up, or it
    // would never end.
    txo(l2 + "_0", {{"origin", loop + "_0"}, {"spend", l1}});

    const std::string far = label_txid("far"), t = label_txid("far-spend");
    spent_by(far, 0, t);
    txo(far + "_0", {{"spend", t}});
    // The inscription is at output 17, further than the search through a transaction's outputs
    // goes, so it is reported as not found.
    txo(t + "_17", {{"origin", far + "_0"}});

    const std::string down = label_txid("indexer-down");
    // The explorer reports a spend but the indexer has no record. The origin must not be given as
    // the place, because the inscription has left it.
    spent_by(down, 0, label_txid("somewhere"));

    const std::string recorded = label_txid("recorded"), moved = label_txid("moved-to");
    spent_by(recorded, 3, label_txid("recorded-spend"));
    {
        // The owned list is changed under the wallet's mutex, and the block lets go of it before
        // the lookups start. No indexer record exists for this origin, so the answer can come only
        // from the wallet's own entry.
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        OwnedOrdinal item;
        item.origin = recorded + "_3";
        item.txid = moved;
        item.vout = 1;
        add_owned_ordinal(item);
    }
    const std::string unspent = label_txid("unspent");

    struct Case {
        std::string origin;
        bool found;
        std::string txid;
        int32_t vout;
    };
    // The origin is tried with and without "_0"; both mean output 0 and have to lead to the same
    // place.
    for (const Case& c : {Case{o + "_0", true, s3, 2}, Case{o, true, s3, 2}, Case{loop + "_0", false, "", 0},
                          Case{far + "_0", false, "", 0}, Case{down + "_0", false, "", 0},
                          Case{recorded + "_3", true, moved, 1}, Case{unspent, true, unspent, 0},
                          Case{"not-an-outpoint", false, "", 0}}) {
        std::string txid;
        int32_t vout = -1;
        ASSERT_EQ(locate_inscription(c.origin, txid, vout), c.found) << c.origin;
        if (!c.found) continue;
        EXPECT_EQ(txid, c.txid) << c.origin;
        EXPECT_EQ(vout, c.vout) << c.origin;
    }
    EXPECT_TRUE(scripted::requests(chain.ord_path + "/txos/" + unspent).empty()) << "an unspent origin asks no indexer";
}

// The amount comes from the raw transaction when it can be read, else from the explorer's "value"
// in BSV whatever its JSON form; an amount of 0 or none is refused, and so is every script that is
// not one of the three accepted shapes.
TEST_F(Locate, LoadsOutpointsWithTheirTrueAmountAndShape) {
    QM_REQUIRE_PEERS();
    const Hash160 ord = hash("m/44'/236'/5'/0/0");
    const Bytes plain = p2pkh_script(ord.data());
    const Bytes inscribed = inscription_output_script(ord.data(), "text/plain", bytes_of("hello"), "", "");
    // The inscribed script starts with the 25-byte lock, so what follows is the envelope alone.
    // Adding the lock after it gives the second accepted order.
    Bytes envelope_first(inscribed.begin() + 25, inscribed.end());
    envelope_first.insert(envelope_first.end(), plain.begin(), plain.end());
    // One OP_RETURN byte behind the lock makes it neither a bare P2PKH nor a lock with an
    // envelope.
    Bytes tail_not_envelope = plain;
    tail_not_envelope.push_back(0x6a);
    // A null value leaves the field out altogether, which is a different case from a value of 0.
    auto explorer = [](const Bytes& script, const json& value) {
        json out = {{"n", 0}, {"scriptPubKey", {{"hex", hex_encode(script)}}}};
        if (!value.is_null()) out["value"] = value;
        return json({{"vout", json::array({out})}});
    };
    struct Case {
        const char* what;
        Bytes json_script;
        json value;
        int64_t raw_value;  // -1: no raw form
        Bytes raw_script;
        bool ok;
        int64_t sats;
        std::string type;
    };
    // 0.00000001 BSV is 1 satoshi and the integer 2 is 200000000, so a whole number must not be
    // taken for satoshis. In the fifth case the explorer says 0.5 BSV and the raw transaction 5000
    // satoshis; the raw one wins. A raw amount of 0 is refused like any other.
    const std::vector<Case> cases = {
        {"decimal value", plain, 0.00000001, -1, {}, true, 1, ""},
        {"integer value is BSV", plain, 2, -1, {}, true, 200000000, ""},
        {"zero value", plain, 0, -1, {}, false, 0, ""},
        {"no value", plain, json(), -1, {}, false, 0, ""},
        {"raw amount preferred", inscribed, 0.5, 5000, inscribed, true, 5000, "text/plain"},
        {"raw alone", {}, json(), 1, inscribed, true, 1, "text/plain"},
        {"raw zero refused", {}, json(), 0, plain, false, 0, ""},
        {"envelope then P2PKH", envelope_first, 0.00000001, -1, {}, true, 1, "text/plain"},
        {"P2PKH then no envelope", tail_not_envelope, 0.00000001, -1, {}, false, 0, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A txid of its own for each case, so that no case is answered from another's transaction.
        const std::string txid = label_txid(numbered("load-", n++));
        // An empty script or a raw value of -1 leaves that source unscripted, which is how a case
        // takes it away from the loader.
        if (!c.json_script.empty()) chain.woc("/tx/" + txid, {ok_json(explorer(c.json_script, c.value))});
        if (c.raw_value >= 0)
            chain.woc("/tx/" + txid + "/hex",
                      {status_reply(200, "\"" + hex_encode(build_tx({107}, {{static_cast<uint64_t>(c.raw_value), c.raw_script}})) + "\"\n")});
        TwVornUtxo utxo;
        std::string type, secondary, error;
        Bytes content;
        ASSERT_EQ(load_outpoint(txid, 0, utxo, type, content, secondary, error), c.ok) << c.what << ": " << error;
        if (!c.ok) {
            // A refused amount and a refused shape give the same text as a transaction that cannot
            // be read.
            EXPECT_EQ(error, "could not load that outpoint from the chain yet. Wait a few seconds.") << c.what;
            continue;
        }
        EXPECT_EQ(utxo.satoshis, c.sats) << c.what;
        EXPECT_EQ(utxo.hash160, ord) << c.what;
        EXPECT_EQ(utxo.height, -1);
        EXPECT_EQ(type, c.type) << c.what;
        EXPECT_EQ(content.empty(), c.type.empty()) << c.what;
    }
    TwVornUtxo utxo;
    std::string type, secondary, error;
    Bytes content;
    EXPECT_FALSE(load_outpoint("abc", 0, utxo, type, content, secondary, error));
    EXPECT_EQ(error, "bad outpoint.");
    EXPECT_FALSE(load_outpoint(label_txid("x"), -1, utxo, type, content, secondary, error));
    EXPECT_EQ(error, "bad outpoint.");
}

// The key search stops at the counters; a plain output takes its content from the local cache.
TEST_F(Locate, PreparesOnlyWhatTheWalletHolds) {
    QM_REQUIRE_PEERS();
    const Hash160 ord = hash("m/44'/236'/5'/0/0");
    // This key belongs to the same wallet but lies past its counter, so an output paid to it
    // counts as not held.
    const Hash160 beyond = hash("m/44'/236'/5'/0/2");
    const std::string mine = label_txid("prepare-mine"), theirs = label_txid("prepare-beyond");
    chain.woc("/tx/" + mine + "/hex", {status_reply(200, hex_encode(build_tx({107}, {{1, p2pkh_script(ord.data())}})))});
    chain.woc("/tx/" + theirs + "/hex", {status_reply(200, hex_encode(build_tx({107}, {{1, p2pkh_script(beyond.data())}})))});
    // The output is a bare P2PKH without an envelope, so the type and content checked below can
    // come only from this entry. It is stored under the same bare txid that the send is asked for.
    write_ord_cache(mine, "image/gif", bytes_of("GIF89a"));

    TwVornUtxo utxo;
    std::string type, secondary, error;
    Bytes content;
    ASSERT_TRUE(prepare_inscription_send(mine, utxo, type, content, secondary, error)) << error;
    EXPECT_EQ(utxo.public_key, app.fixture("m/44'/236'/5'/0/0", "pub"));
    EXPECT_EQ(utxo.private_key.size(), 64u);
    // Both values equal the cached entry, which shows that it was used in place of the script.
    EXPECT_EQ(type, "image/gif");
    EXPECT_EQ(content, bytes_of("GIF89a"));

    struct Case {
        std::string origin, error;
    };
    // The output is reported spent but no record says where it went, so the refusal names the
    // spend and does not advise waiting.
    spent_by(label_txid("gone"), 0, label_txid("gone-spend"));
    // The four refusals come from different steps: no key for a loaded output, an origin that does
    // not parse, a spent output that cannot be followed, and an output that looks unspent but
    // whose transaction cannot be loaded.
    for (const Case& c : {Case{theirs + "_0", "this wallet does not hold that inscription."}, Case{"xyz_1", "bad inscription origin."},
                          Case{label_txid("gone") + "_0", "that inscription was already spent."},
                          Case{label_txid("nowhere"), "could not load that outpoint from the chain yet. Wait a few seconds."}}) {
        EXPECT_FALSE(prepare_inscription_send(c.origin, utxo, type, content, secondary, error)) << c.origin;
        EXPECT_EQ(error, c.error) << c.origin;
        // The same utxo still held a private key from the successful call above, so a refusal has
        // to wipe it and not just return false.
        EXPECT_TRUE(utxo.private_key.empty());
    }
}
