// Sending inscriptions and tokens through the scripted explorer, indexer and ARC: each transaction
// the send broadcasts is read back from the POSTed bytes with the tests' own parser (output order,
// the transfer bodies, every signature checked by OpenSSL), and the books, the recipient's inbox
// and the wallet file are read back after it.
#include "ordinals/ordinal_send.h"

#include "core/service_settings.h"
#include "ordinals/inscription_envelope.h"
#include "ordinals/inscription_script.h"
#include "ordinals/letter_with_ordinal.h"
#include "ordinals/ord_cache.h"
#include "ordinals/ord_inbox.h"
#include "ordinals/ordinals_fixtures.h"
#include "ordinals/owned_ordinals.h"
#include "support/test_peers.h"
#include "wallet/broadcast.h"
#include "wallet/coin_test_support.h"
#include "wallet/connect.h"
#include "wallet/connect_test_support.h"
#include "wallet/outpoints.h"
#include "wallet/pay_test_support.h"
#include "wallet/raw_tx.h"
#include "wallet/reservations.h"
#include "wallet/session_ops.h"
#include "wallet/tx_checks.h"
#include "wallet/wallet_files.h"
#include "wallet/wallet_lock.h"
#include "wallet/wallet_test_hooks.h"

#include <gtest/gtest.h>

#include <map>

using nlohmann::json;

namespace {

// The outside recipient. It differs from the wallet's own addresses used here, so an output paying
// it cannot be mistaken for change.
const char* const kForeign = "1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2";

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A bad address marks the test as failed but does not stop it, since the fatal ASSERT form cannot
// be used in a function that returns a value. The hash starts as zeros.
Hash160 hash_of(const std::string& address) {
    Hash160 h{};
    EXPECT_TRUE(base58check_decode(address, h.data())) << address;
    return h;
}

// A bound HD wallet "w1" (the fixed-paths phrase) with the services on the scripted peer, short
// broadcast waits, and one 20,000-sat fee coin on the current address.
class OrdinalSend : public testing::Test {
  protected:
    TwoWalletApp app;
    ServiceScope scope{"ordsend/"};
    // The initialisers copy the globals before SetUp shortens them. TearDown puts them back,
    // because they outlive the test and later tests would inherit the short waits.
    int saved_woc = woc_broadcast_timeout, saved_arc = arc_broadcast_timeout, saved_pause = presence_pause_ms;
    std::string current, ord_address, ord_pub, current_pub;

    void SetUp() override {
        woc_broadcast_timeout = arc_broadcast_timeout = 2;
        presence_pause_ms = 20;
        bind_wallet("w1");
        // A fatal failure in SetUp makes the framework skip the test body, so no send runs with a
        // wallet that is not ready.
        ASSERT_TRUE(tw_vorn_is_ready());
        // Path 1' holds the fee coins and takes the change; path 5' holds the inscriptions. The
        // expected values come from the fixture and not from the wallet code, so the two can be
        // compared.
        current = app.fixture("m/44'/236'/1'/0/0", "address");
        current_pub = app.fixture("m/44'/236'/1'/0/0", "pub");
        ord_address = app.fixture("m/44'/236'/5'/0/0", "address");
        ord_pub = app.fixture("m/44'/236'/5'/0/0", "pub");
    }
    void TearDown() override {
        woc_broadcast_timeout = saved_woc;
        arc_broadcast_timeout = saved_arc;
        presence_pause_ms = saved_pause;
    }
    std::string woc() const { return path_of(scope.woc); }
    std::string ord() const { return path_of(scope.ord); }

    // Sets the explorer's list of unspent coins for the current address. Each label becomes a coin
    // of 20,000 sats at output 0, and spent_coins relies on that same value. The outer array in
    // the route is the list of scripted answers, the inner one the body of the single answer.
    void fee_coins(const std::vector<std::string>& labels) {
        json listed = json::array();
        for (const std::string& l : labels)
            listed.push_back({{"tx_hash", label_txid(l)}, {"tx_pos", 0}, {"value", 20000}, {"height", 100}});
        scripted::route("GET", woc() + "/address/" + current + "/unspent/all", json::array({{{"json", listed}}}));
    }
    // The services take the transaction (ARC answers, the explorer then shows it).
    void accept_broadcasts() {
        // The explorer's own broadcast route only answers "busy", so a send can succeed only
        // through ARC's answer.
        scripted::route("POST", woc() + "/tx/raw", json::array({{{"status", 500}, {"body", "busy"}}}));
        scripted::route("POST", path_of(scope.arc) + "/v1/tx",
                        json::array({{{"json", {{"txStatus", "SEEN_ON_NETWORK"}}}, {"delay", 0.3}}}));
    }
    // The same function supplies the script served on the chain and the one used to check
    // signatures, so both are the same bytes.
    Bytes inscription_script(const std::string& type, const std::string& body) {
        const Hash160 h = hash_of(ord_address);
        return inscription_output_script(h.data(), type, bytes_of(body), "", "");
    }
    // Output 0's script of an inscription_on_chain transaction.
    Bytes tx_script_of(const std::string& origin) {
        // Throws for an origin that did not come from inscription_on_chain, which is what fills
        // the map.
        return body_scripts.at(origin);
    }
    std::map<std::string, Bytes> body_scripts;
    // An unspent 1-sat output carrying `body` on the ordinals address, as the explorer's raw form.
    std::string inscription_on_chain(const std::string& label, const std::string& type, const std::string& body) {
        // The id comes from the label and not from the bytes, so a test can name the coin without
        // building the transaction first.
        const std::string txid = label_txid(label);
        const Bytes raw = build_tx({107}, {{1, inscription_script(type, body)}});
        // The inscription is the only output, so the origin ends in "_0". The script is kept for
        // the later signature check.
        body_scripts[txid + "_0"] = inscription_script(type, body);
        scripted::route("GET", woc() + "/tx/" + txid + "/hex", json::array({{{"status", 200}, {"body", hex_encode(raw)}}}));
        return txid + "_0";
    }
    // Only the origin, address and name are set. The type stays empty, so the type later found in
    // the recipient's inbox must have been learned during the send.
    void own(const std::string& origin, const std::string& name = "") {
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        OwnedOrdinal item;
        item.origin = origin;
        parse_outpoint(origin, item.txid, item.vout);
        item.address = ord_address;
        item.name = name;
        add_owned_ordinal(item);
    }
    // The spend records of the inputs a transaction spent: the inscription coins on the ordinals
    // key, the fee coins on the current key.
    std::vector<TwVornUtxo> spent_coins(const RawTx& tx, const std::map<std::string, Bytes>& inscriptions) {
        std::vector<TwVornUtxo> coins;
        // The records keep the order of the inputs, because each signature is checked against the
        // coin its own input spends.
        for (const RawTxInput& in : tx.inputs) {
            TwVornUtxo u;
            u.txid = display_txid(in.txid_le);
            u.vout = static_cast<int32_t>(in.vout);
            // The map is keyed by the txid without its output number, which is enough because each
            // fixture inscription sits at output 0. An input not found there is taken for a fee
            // coin.
            auto found = inscriptions.find(u.txid);
            if (found != inscriptions.end()) {
                u.satoshis = 1;
                u.locking_script = found->second;
                u.public_key = ord_pub;
            } else {
                // The value is part of what a signature covers, so a coin worth something else
                // must have this field corrected before the check, as the letter test does.
                u.satoshis = 20000;
                u.locking_script = p2pkh_script(hash_of(current).data());
                u.public_key = current_pub;
            }
            coins.push_back(u);
        }
        return coins;
    }
};

// Parsing is told not to throw. Missing or broken JSON gives a discarded value, so the caller's
// is_array() check fails and can print the file's text.
json read_json_file(const std::string& path) { return json::parse(get_file(path), nullptr, false); }

}  // namespace

TEST_F(OrdinalSend, AnInscriptionGoesWholeAndTheBooksFollow) {
    QM_REQUIRE_PEERS();
    const std::string origin = inscription_on_chain("picture", "image/png", "PNGDATA");
    own(origin, "Heron");
    fee_coins({"fee-1"});
    accept_broadcasts();

    // A picture cannot be split, so any number is refused, even 1. "ALL" is accepted below, and
    // the other tests pass an empty amount.
    EXPECT_EQ(tw_vorn_send_ordinal(origin, kForeign, "1"), "error: pictures are sent as the whole inscription.");
    TxWatcher watch(scope, {{true}});
    // The spaces around the address check that it is trimmed before it is decoded.
    const std::string result = tw_vorn_send_ordinal(origin, "  " + std::string(kForeign) + " ", "ALL");
    ASSERT_EQ(result.rfind("success: ", 0), 0u) << result;
    ASSERT_EQ(watch.seen().size(), 1u);
    const Bytes raw = hex_decode(watch.seen()[0]);
    // The id is computed again from the posted bytes, so the reported one has to belong to what
    // was really sent.
    EXPECT_EQ(result, "success: " + txid_of(raw));
    RawTx tx;
    ASSERT_TRUE(parse_raw_tx(raw, tx));
    ASSERT_EQ(tx.inputs.size(), 2u);
    // The inscription must be the first input. Satoshis pass from inputs to outputs in order, so
    // the single one in input 0 lands in output 0, which pays the recipient. With the fee coin
    // first, output 0 would receive an ordinary satoshi and the inscription would sit 20,000
    // places further on, in the change or the fee.
    EXPECT_EQ(display_txid(tx.inputs[0].txid_le) + "_" + std::to_string(tx.inputs[0].vout), origin);
    ASSERT_EQ(tx.outputs.size(), 2u);
    EXPECT_EQ(tx.outputs[0].value, 1);
    EXPECT_EQ(tx.outputs[0].locking_script, p2pkh_script(hash_of(kForeign).data()));
    // Only the script of the change is checked, since its value depends on the miner fee.
    EXPECT_EQ(tx.outputs[1].locking_script, p2pkh_script(hash_of(current).data()));
    expect_all_inputs_verify(raw, spent_coins(tx, {{origin.substr(0, 64), inscription_script("image/png", "PNGDATA")}}));

    {
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        // A sent item is hidden and not erased, so it can still be found by its origin.
        ASSERT_NE(find_owned_ordinal(origin), nullptr);
        EXPECT_TRUE(find_owned_ordinal(origin)->hidden);
    }
    // the wallet file keeps the hidden item; the recipient's inbox names the inscription
#ifdef _WIN32  // the native build writes no wallet envelope
    json wallet = read_json_file(wallet_file_path("w1"));
    // The list of owned items is readable only after this call has opened the wrapped part of the
    // file.
    ASSERT_TRUE(unwrap_rest_in_place(wallet));
    ASSERT_TRUE(wallet["ord_owned"].is_array());
    EXPECT_EQ(wallet["ord_owned"][0]["origin"], origin);
    EXPECT_EQ(wallet["ord_owned"][0]["hidden"], true);
#endif
    // The inbox file is found by the recipient's 20-byte hash and not by the address text.
    const Hash160 dest = hash_of(kForeign);
    const json inbox = read_json_file(ord_inbox_path(dest.data()));
    ASSERT_TRUE(inbox.is_array()) << get_file(ord_inbox_path(dest.data()));
    ASSERT_EQ(inbox.size(), 1u);
    // The whole object is compared, so an extra or missing field fails. A picture's note has no
    // "id", unlike the token note in the next test.
    EXPECT_EQ(inbox[0], json({{"origin", origin}, {"type", "image/png"}, {"name", "Heron"}, {"icon", ""}, {"amt", ""},
                              {"address", kForeign}}));
}

// A token id the wallet holds no inscription of, whose deploy body has an amount: sent from the two
// owned lots of that id, largest first, with the token change back to the ordinals address.
TEST_F(OrdinalSend, TokensGoFromTheLotsOfTheirIdWithTheChangeRegistered) {
    QM_REQUIRE_PEERS();
    const std::string id = label_txid("deploy") + "_0";
    // Only the deploy body carries the symbol and the decimals; the lots have neither. Outputs
    // that show KURO and 2 must have taken them from this cached body.
    write_ord_cache(id, "application/bsv-20", bytes_of(R"({"p":"bsv-20","op":"deploy+mint","amt":"21000","sym":"KURO","dec":"2"})"));
    const std::string lot_a = inscription_on_chain("lot-a", "application/bsv-20", R"({"p":"bsv-20","op":"transfer","id":")" + id + R"(","amt":"700"})");
    // "0500" has to be read as 500, which makes the total 700 + 500 = 1200.
    const std::string lot_b = inscription_on_chain("lot-b", "application/bsv-20", R"({"p":"bsv-20","op":"transfer","id":")" + id + R"(","amt":"0500"})");
    // The smaller lot goes into the books first, so finding the larger one first in the
    // transaction cannot be a result of book order.
    own(lot_b);
    own(lot_a);
    fee_coins({"fee-t"});
    accept_broadcasts();

    struct Refusal {
        const char* amount;
        std::string text;
    };
    // 1201 is one more than the wallet holds. "1.5" is refused although the token has two
    // decimals: amounts are whole numbers of the smallest unit.
    for (const Refusal& r : {Refusal{"1201", "error: you only have 1200 of this token."}, Refusal{"0", "error: enter how many tokens to send."},
                             Refusal{"1.5", "error: enter how many tokens to send."}})
        EXPECT_EQ(tw_vorn_send_ordinal(id, kForeign, r.amount), r.text) << r.amount;

    TxWatcher watch(scope, {{true}});
    // The spaces and the leading zero must go, leaving 1000. The lot of 700 is too small alone, so
    // both are spent and 1200 - 1000 = 200 comes back as token change.
    const std::string result = tw_vorn_send_ordinal(id, kForeign, " 01000 ");
    ASSERT_EQ(result.rfind("success: ", 0), 0u) << result;
    ASSERT_EQ(watch.seen().size(), 1u);
    const Bytes raw = hex_decode(watch.seen()[0]);
    const std::string txid = txid_of(raw);
    RawTx tx;
    ASSERT_TRUE(parse_raw_tx(raw, tx));
    // The two lots and the fee coin.
    ASSERT_EQ(tx.inputs.size(), 3u);
    EXPECT_EQ(display_txid(tx.inputs[0].txid_le), lot_a.substr(0, 64)) << "the larger lot first";
    EXPECT_EQ(display_txid(tx.inputs[1].txid_le), lot_b.substr(0, 64));
    ASSERT_EQ(tx.outputs.size(), 3u);
    // The bodies are compared as text, so the alphabetical order of the keys, the lack of spaces
    // and the quoted numbers all matter.
    const std::string sent = R"({"amt":"1000","dec":"2","id":")" + id + R"(","op":"transfer","p":"bsv-20","sym":"KURO"})";
    const std::string change = R"({"amt":"200","dec":"2","id":")" + id + R"(","op":"transfer","p":"bsv-20","sym":"KURO"})";
    const struct {
        std::string address, body;
    } expected[] = {{kForeign, sent}, {ord_address, change}};
    // Only the first two outputs carry tokens. The third is the plain change in satoshis and is
    // checked on its own below.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(tx.outputs[i].value, 1);
        InscriptionEnvelope envelope;
        ASSERT_TRUE(locate_inscription_envelope(tx.outputs[i].locking_script, envelope)) << i;
        EXPECT_EQ(envelope.content_type, "application/bsv-20");
        EXPECT_EQ(text_of(envelope.body), expected[i].body) << i;
        // The script opens with an ordinary P2PKH lock, which is 25 bytes long: three before the
        // 20-byte hash and two after it. The envelope follows, so the lock decides who can spend
        // the tokens.
        EXPECT_EQ(Bytes(tx.outputs[i].locking_script.begin(), tx.outputs[i].locking_script.begin() + 25),
                  p2pkh_script(hash_of(expected[i].address).data()));
    }
    EXPECT_EQ(tx.outputs[2].locking_script, p2pkh_script(hash_of(current).data()));
    expect_all_inputs_verify(raw, spent_coins(tx, {{lot_a.substr(0, 64), tx_script_of(lot_a)}, {lot_b.substr(0, 64), tx_script_of(lot_b)}}));

    {
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        EXPECT_TRUE(find_owned_ordinal(lot_a)->hidden);
        EXPECT_TRUE(find_owned_ordinal(lot_b)->hidden);
        // The token change is output 1 of the new transaction, so that outpoint becomes its origin
        // in the books.
        const OwnedOrdinal* kept = find_owned_ordinal(txid + "_1");
        ASSERT_NE(kept, nullptr) << "the token change is the wallet's at once";
        EXPECT_FALSE(kept->hidden);
        EXPECT_EQ(kept->address, ord_address);
    }
    std::string type;
    Bytes body;
    // The body of the change is in the cache already, so its amount can be read before any service
    // is asked for the new transaction.
    ASSERT_TRUE(read_ord_cache(txid + "_1", type, body));
    EXPECT_EQ(text_of(body), change);
    const Hash160 dest = hash_of(kForeign);
    const json inbox = json::parse(get_file(ord_inbox_path(dest.data())));
    ASSERT_EQ(inbox.size(), 1u);
    // The note names the new output 0 and not the lots that were spent, since that is the coin the
    // recipient now holds. The token's id goes along separately.
    EXPECT_EQ(inbox[0], json({{"origin", txid + "_0"}, {"type", "application/bsv-20"}, {"name", ""}, {"icon", ""},
                              {"amt", "1000"}, {"address", kForeign}, {"id", id}}));
}

// The companion's reservations: a listed or displayed inscription is refused with its sentence, a
// token whose every lot is reserved too (the marketplace named first), and a trade-held fee coin is
// never spent.
TEST_F(OrdinalSend, ReservedCoinsAreRefusedAndNothingIsSent) {
    QM_REQUIRE_PEERS();
    const std::string picture = inscription_on_chain("reserved-pic", "image/png", "PNG");
    const std::string id = label_txid("reserved-deploy") + "_0";
    write_ord_cache(id, "application/bsv-20", bytes_of(R"({"p":"bsv-20","op":"deploy+mint","amt":"100"})"));
    const std::string token_body = R"({"p":"bsv-20","op":"transfer","id":")" + id + R"(","amt":"5"})";
    const std::string lot_1 = inscription_on_chain("reserved-lot-1", "application/bsv-20", token_body);
    const std::string lot_2 = inscription_on_chain("reserved-lot-2", "application/bsv-20", token_body);
    own(picture);
    own(lot_1);
    own(lot_2);
    fee_coins({"held-fee"});
    accept_broadcasts();
    const std::string listing = label_txid("listing-tx");
    scripted::route("GET", woc() + "/tx/" + listing + "/hex", json::array({{{"status", 200}, {"body", std::string(80, 'a')}}}));
    // The listing file writes an outpoint with a colon, while the display file uses the origin
    // with its underscore. The code has to match both spellings to the same coin.
    auto colon = [](const std::string& origin) { return origin.substr(0, 64) + ":0"; };
    auto listed = [&](const std::vector<std::string>& origins) {
        json rows = json::array();
        for (const std::string& o : origins) rows.push_back({{"utxo", colon(o)}, {"origin", o}, {"listing", listing}});
        // The whole file is written anew on each call, so reservations do not pile up from case to
        // case and an empty list clears them.
        put_file(listing_reserves_path(), json({{"reserves", rows}}).dump(2));
    };
    auto displayed = [&](const std::vector<std::string>& origins) {
        json rows = json::array();
        for (const std::string& o : origins) rows.push_back({{"pic_utxo", o}, {"cert_utxo", ""}, {"pic", "p"}, {"exp", 0}, {"spot", 1}});
        put_file(display_reserves_path(), json({{"reserves", rows}}).dump(2));
    };
    struct Case {
        std::vector<std::string> listed, displayed;
        std::string origin, text;
    };
    const std::string market = "error: this inscription is listed in The Bazarine. Cancel the listing first.";
    const std::string show = "error: this artwork is on display in the Showloft. Remove it there first.";
    // In the token cases the id is passed as the origin while the reservations are on the lots, so
    // the refusal has to come from looking through the lots. In the third case one lot is listed
    // and the other displayed, and the listing decides the sentence.
    for (const Case& c : {Case{{picture}, {}, picture, market}, Case{{}, {picture}, picture, show},
                          Case{{lot_1}, {lot_2}, id, "error: this token UTXO is listed in The Bazarine. Cancel the listing first."},
                          Case{{}, {lot_1, lot_2}, id, show}}) {
        listed(c.listed);
        displayed(c.displayed);
        EXPECT_EQ(tw_vorn_send_ordinal(c.origin, kForeign, ""), c.text);
    }
    // Both files are emptied first, so the hold on the fee coin is the only thing left that can
    // stop the picture.
    listed({});
    displayed({});
    // The held coin is the only one the explorer lists. Leaving it out gives the same answer as
    // having no money for the fee.
    put_file(trade_holds_path(), json({{"holds", {{{"utxo", label_txid("held-fee") + "_0"}, {"listing", ""}, {"trade", "t-1"}, {"sats", 20000}, {"cover", 0}}}}}).dump(2));
    EXPECT_EQ(tw_vorn_send_ordinal(picture, kForeign, ""), "error: need TW sats for the miner fee.");
    // Checked once after all five refusals, on both broadcast routes, so none of them can have
    // posted a transaction.
    EXPECT_TRUE(scripted::requests(path_of(scope.arc)).empty());
    EXPECT_TRUE(scripted::requests(woc() + "/tx/raw").empty());
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    for (const std::string& o : {picture, lot_1, lot_2}) EXPECT_FALSE(find_owned_ordinal(o)->hidden);
}

// A double-spent fee coin is marked spent and the send goes with the next one; a plain refusal
// marks nothing spent and changes no books.
TEST_F(OrdinalSend, DoubleSpendRetriesOtherCoinsAndARefusalMarksNothing) {
    QM_REQUIRE_PEERS();
    const std::string origin = inscription_on_chain("ds-pic", "text/plain", "hi");
    own(origin);
    // Either coin may be chosen first, so the checks below compare the two attempts and do not
    // name a label.
    fee_coins({"ds-fee-1", "ds-fee-2"});
    // The answers are used in order. The first attempt meets a conflict at the explorer and a
    // double spend at ARC; the second gets "busy" from the explorer and is accepted by ARC.
    scripted::route("POST", woc() + "/tx/raw", json::array({{{"status", 400}, {"body", "258: txn-mempool-conflict"}}, {{"status", 500}, {"body", "busy"}}}));
    scripted::route("POST", path_of(scope.arc) + "/v1/tx",
                    json::array({{{"json", {{"txStatus", "DOUBLE_SPEND_ATTEMPTED"}}}}, {{"json", {{"txStatus", "SEEN_ON_NETWORK"}}}, {"delay", 0.3}}}));
    {
        TxWatcher watch(scope, {{false}, {true}});
        const std::string result = tw_vorn_send_ordinal(origin, kForeign, "");
        ASSERT_EQ(result.rfind("success: ", 0), 0u) << result;
        const auto seen = watch.seen();
        ASSERT_EQ(seen.size(), 2u);
        RawTx first, second;
        ASSERT_TRUE(parse_raw_tx(hex_decode(seen[0]), first));
        ASSERT_TRUE(parse_raw_tx(hex_decode(seen[1]), second));
        EXPECT_EQ(display_txid(first.inputs[0].txid_le), origin.substr(0, 64));
        EXPECT_EQ(display_txid(second.inputs[0].txid_le), origin.substr(0, 64)) << "the inscription stays first";
        // The retry must change the fee coin and nothing before it: the inscription remains input
        // 0 in both attempts.
        EXPECT_NE(display_txid(first.inputs[1].txid_le), display_txid(second.inputs[1].txid_le));
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        // The refused fee coin is marked, so later sends will not pick it again. Output 0 is right
        // because fee_coins places each coin there.
        EXPECT_TRUE(is_locally_spent(display_txid(first.inputs[1].txid_le), 0));
    }

    const std::string next = inscription_on_chain("refused-pic", "text/plain", "no");
    own(next);
    // A new label gives a coin that the first half has not touched, so a spent mark found on it
    // could only come from the refusal.
    fee_coins({"refused-fee"});
    // Neither service speaks of a conflict this time: one reports a failed script, the other an
    // unprocessable request. That says nothing about the coins being spent, so they must stay
    // usable.
    scripted::route("POST", woc() + "/tx/raw", json::array({{{"status", 400}, {"body", "16: mandatory-script-verify-flag-failed"}}}));
    scripted::route("POST", path_of(scope.arc) + "/v1/tx", json::array({{{"status", 422}, {"json", {{"title", "Unprocessable"}, {"detail", "bad"}}}}}));
    const std::string refused = tw_vorn_send_ordinal(next, kForeign, "");
    // Only the start is checked, so the services' wording may change without breaking the test.
    EXPECT_EQ(refused.rfind("error: ", 0), 0u) << refused;
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    EXPECT_FALSE(is_locally_spent(label_txid("refused-fee"), 0));
    EXPECT_FALSE(is_locally_spent(next.substr(0, 64), 0));
    EXPECT_FALSE(find_owned_ordinal(next)->hidden);
    const Hash160 dest = hash_of(kForeign);
    EXPECT_EQ(json::parse(get_file(ord_inbox_path(dest.data()))).size(), 1u) << "only the first send left a note";
}

// The letter's own checks come before anything is sent; a toll above 0 needs a toll address.
TEST_F(OrdinalSend, LetterWithAnOrdinalRefusesBadArgumentsFirst) {
    // This origin is neither owned nor on the scripted chain, so the expected sentences can appear
    // only if the arguments are checked before the ordinal is looked up.
    const std::string a = kForeign, o = label_txid("letter-pic") + "_0";
    struct Case {
        std::string letter_address, toll_address;
        int64_t toll;
        std::string letter, origin, ord, text;
    };
    // Each case spoils one argument and leaves the rest usable, so the sentence points to that
    // check. 100,000,001 is one satoshi above 1 BSV; the next test sends exactly 100,000,000,
    // which must pass.
    for (const Case& c : {Case{a, a, 10, "", o, a, "error: empty letter."},
                          Case{a, a, 10, "x", "", a, "error: that paymail has no ordinals address."},
                          Case{a, a, 10, "x", o, "", "error: that paymail has no ordinals address."},
                          Case{a, a, -1, "x", o, a, "error: the toll is not a number."},
                          Case{a, a, 100000001, "x", o, a, "error: the toll cannot be above 1 BSV."},
                          Case{a, "", 5, "x", o, a, "error: that recipient has no toll address."},
                          Case{"1NotAnAddress", a, 5, "x", o, a, "error: bad address."}})
        EXPECT_EQ(tw_vorn_send_letter_with_ordinal(c.letter_address, a, c.toll_address, c.toll, c.letter, c.origin, c.ord, ""), c.text);
    EXPECT_TRUE(scripted::requests(woc()).empty()) << "nothing was asked of the explorer";
}

// One transaction: the ordinal, the two letter outputs, the toll of exactly 1 BSV, the letter in a
// PUSHDATA2 after 00 6a, the change.
TEST_F(OrdinalSend, LetterAndOrdinalTravelInOneTransaction) {
    QM_REQUIRE_PEERS();
    const std::string origin = inscription_on_chain("letter-ordinal", "image/png", "PNG");
    own(origin);
    // The usual fee coin of 20,000 sats could not pay the toll, so a single coin of 150,000,000 is
    // listed in its place.
    scripted::route("GET", woc() + "/address/" + current + "/unspent/all",
                    json::array({{{"json", json::array({{{"tx_hash", label_txid("big-fee")}, {"tx_pos", 0}, {"value", 150000000}, {"height", 100}}})}}}));
    accept_broadcasts();
    TxWatcher watch(scope, {{true}});
    // 300 characters are too many for a push with a one-byte length, which ends at 255, so the
    // two-byte form has to be used.
    const std::string letter(300, 'L'), recipient_skrit = app.fixture("m/44'/236'/0'/0/0", "address");
    // The recipient, the sender and the toll each get a different address, so two outputs in the
    // wrong order would show.
    const std::string own_skrit = app.fixture("m/44'/236'/3'/0/1", "address"), toll_to = app.fixture("m/44'/236'/3'/0/0", "address");
    const std::string result =
        tw_vorn_send_letter_with_ordinal(recipient_skrit, own_skrit, toll_to, 100000000, letter, origin, kForeign, "");
    ASSERT_EQ(result.rfind("success: ", 0), 0u) << result;
    ASSERT_EQ(watch.seen().size(), 1u);
    const Bytes raw = hex_decode(watch.seen()[0]);
    RawTx tx;
    ASSERT_TRUE(parse_raw_tx(raw, tx));
    ASSERT_EQ(tx.outputs.size(), 6u);
    // 00 6a is OP_FALSE OP_RETURN and 4d is OP_PUSHDATA2. The length follows with its low byte
    // first: 2c 01 is 0x012c, which is 300.
    Bytes data = {0x00, 0x6a, 0x4d, 0x2c, 0x01};
    data.insert(data.end(), letter.begin(), letter.end());
    // A value of -1 means that only the script is compared. The inputs hold 150,000,001 sats and
    // the other outputs take 100,000,003, so the change is 49,999,998 less the fee, which the test
    // does not fix.
    const std::vector<std::pair<int64_t, Bytes>> expected = {
        {1, p2pkh_script(hash_of(kForeign).data())},          {1, p2pkh_script(hash_of(recipient_skrit).data())},
        {1, p2pkh_script(hash_of(own_skrit).data())},         {100000000, p2pkh_script(hash_of(toll_to).data())},
        {0, data},                                             {-1, p2pkh_script(hash_of(current).data())}};
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i].first >= 0) {
            EXPECT_EQ(tx.outputs[i].value, expected[i].first) << i;
        }
        EXPECT_EQ(tx.outputs[i].locking_script, expected[i].second) << i;
    }
    std::vector<TwVornUtxo> spent = spent_coins(tx, {{origin.substr(0, 64), tx_script_of(origin)}});
    // spent_coins gives each fee coin 20,000 sats. The ordinal is input 0 and the large coin input
    // 1, so its real value is set here; without it the signature check would work on the wrong
    // amount.
    spent[1].satoshis = 150000000;
    expect_all_inputs_verify(raw, spent);
}
