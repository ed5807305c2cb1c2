// Fetching inscription content against the scripted HTTPS peer answering as the block explorer
// and the 1Sat indexer: the three forms of the transaction, the indexer's two content paths with
// their type guesses and error bodies, the cache in front of them, and the indexer's txo record.
#include "ordinals/content_fetch.h"
#include "ordinals/inscription_script.h"
#include "ordinals/ord_cache.h"
#include "ordinals/ordinals_fixtures.h"

#include "wallet/coin_test_support.h"
#include "wallet/file_ops.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

// The data root is a member, so each test starts with an empty inscription cache and no content
// left by another test can answer a fetch.
struct Fetch : testing::Test {
    ScopedDataRoot data;
    void SetUp() override { reset_coin_globals(); }
    void TearDown() override { reset_coin_globals(); }
};

std::string as_text(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Three bytes are given and the other 17 are zero.
const uint8_t owner[20] = {0x5a, 0x39, 0xf7};

// A transaction whose output 1 carries a text inscription named by field 5.
Bytes named_tx(const std::string& text, const std::string& name_text) {
    // Output 0 is an ordinary payment, so the inscription is reached only as _1. The last argument
    // is empty, which leaves out the MAP, so a name can come only from field 5 or from the body.
    return build_tx({107}, {{5000, p2pkh_script(owner)}, {1, inscription_output_script(owner, "text/plain", bytes_of(text), name_text, "")}});
}

}  // namespace

TEST_F(Fetch, FromTheExplorerJsonThenTheCache) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    const json kuro = mainnet_tx("kuro_mint");
    const std::string txid = kuro["txid"];
    chain.woc("/tx/" + txid, {ok_json(kuro["explorer"])});
    std::string type;
    Bytes content;
    // A bare txid means output 0. The last argument allows requests; with false only the cache is
    // consulted.
    ASSERT_TRUE(fetch_inscription_content(txid, type, content, true));
    EXPECT_EQ(type, "application/bsv-20");
    EXPECT_EQ(as_text(content), R"({"p":"bsv-20","op":"mint","tick":"kuro","amt":"1000"})");
    // The explorer JSON already held the output script, so neither the hex nor the raw form was
    // asked for.
    EXPECT_EQ(chain.woc_requests().size(), 1u);

    // now cached under the outpoint as written; a second fetch asks nobody
    std::string cached_type;
    Bytes cached;
    ASSERT_TRUE(read_ord_cache(txid, cached_type, cached));
    EXPECT_EQ(cached, content);
    ASSERT_TRUE(fetch_inscription_content(txid, type, content, false));
    // Permission to use the network does not bypass the cache: the request count stays at 1.
    ASSERT_TRUE(fetch_inscription_content(txid, type, content, true));
    EXPECT_EQ(type, "application/bsv-20");
    EXPECT_EQ(chain.woc_requests().size(), 1u);

    // the explorer JSON of an output without an inscription moves on to the other forms
    std::string other = txid + "_1";
    EXPECT_FALSE(fetch_inscription_content(other, type, content, true));
    // A failed fetch clears both results, so the values of the earlier fetch do not remain.
    EXPECT_TRUE(type.empty() && content.empty());
}

TEST_F(Fetch, HexAndRawFormsWithTheNameOfFieldFive) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    const Bytes tx = named_tx("hello", R"({"name":"  Greeting "})");
    const std::string txid = label_txid("named");
    // a "vout" list of one element: output 1 is not in it, so the hex form is read
    chain.woc("/tx/" + txid, {ok_json({{"txid", txid}, {"vout", {{{"n", 0}, {"scriptPubKey", {{"hex", hex_encode(p2pkh_script(owner))}}}}}}})});
    // The hex arrives in quotes with a line end behind it, and both must be removed before
    // decoding.
    chain.woc("/tx/" + txid + "/hex", {status_reply(200, "\"" + hex_encode(tx) + "\"\r\n")});
    std::string type;
    Bytes content;
    ASSERT_TRUE(fetch_inscription_content(txid + "_1", type, content, true));
    EXPECT_EQ(type, "text/plain");
    EXPECT_EQ(as_text(content), "hello");
    // The spaces around the name in field 5 are trimmed before it is stored beside the content.
    EXPECT_EQ(read_ord_cache_name(txid + "_1"), "Greeting");

    // the raw form as bytes, and as quoted hex; the explorer JSON and hex forms fail
    const std::string raw_id = label_txid("raw bytes"), hex_id = label_txid("raw hex");
    const Bytes token = named_tx(R"({"p":"bsv-20","op":"transfer","amt":"7","name":"Jam"})", "");
    chain.woc("/tx/" + raw_id + "/raw", {bytes_reply(token)});
    // This answer has status 200 but is no transaction, so the fetch has to go on to the raw form.
    // For the other txid neither the JSON nor the hex form is scripted.
    chain.woc("/tx/" + hex_id + "/hex", {status_reply(200, "short")});
    chain.woc("/tx/" + hex_id + "/raw", {status_reply(200, "\"" + hex_encode(token) + "\" \n")});
    for (const std::string& id : {raw_id, hex_id}) {
        ASSERT_TRUE(fetch_inscription_content(id + "_1", type, content, true)) << id;
        // The type stays as the envelope states it, even though the body is a BSV-20 transfer.
        // Field 5 is empty here, so the name is taken from the body.
        EXPECT_EQ(type, "text/plain");
        EXPECT_EQ(read_ord_cache_name(id + "_1"), "Jam") << "a token body's own name";
    }
}

TEST_F(Fetch, IndexerContentTypeGuessesAndErrorBodies) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    struct Row {
        // The type is guessed from the first bytes alone. Four bytes are too few for both PNG and
        // PDF, and JSON without an "error" member is ordinary content, not a failure.
        const char* what;
        Bytes content;
        std::string type;
    } rows[] = {
        {"png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0}, "image/png"},
        {"png shorter than 8 bytes", {0x89, 'P', 'N', 'G'}, "application/octet-stream"},
        {"jpeg", {0xFF, 0xD8, 0xFF, 0xE0}, "image/jpeg"},
        {"webp", bytes_of("RIFF\x10\0\0\0WEBPVP8 "), "image/webp"},
        {"wave is typed webp too", bytes_of("RIFF\x10\0\0\0WAVEfmt "), "image/webp"},
        {"gif", bytes_of("GIF89a\x01\0"), "image/gif"},
        {"pdf", bytes_of("%PDF-1.7"), "application/pdf"},
        {"four bytes of %PDF", bytes_of("%PDF"), "application/octet-stream"},
        {"JSON without the error member", bytes_of(R"({"name":"x"})"), "application/octet-stream"},
        {"text", bytes_of("hello"), "application/octet-stream"},
    };
    int n = 0;
    for (const Row& r : rows) {
        // Each row uses a new txid, as the cache would otherwise answer with the content of the
        // row before.
        const std::string txid = label_txid(numbered("indexer ", n++));
        chain.ord("/content/" + txid + "_0", {bytes_reply(r.content)});
        std::string type;
        Bytes content;
        ASSERT_TRUE(fetch_inscription_content(txid, type, content, true)) << r.what;
        EXPECT_EQ(type, r.type) << r.what;
        EXPECT_EQ(content, r.content) << r.what;
        // The guess made directly from the bytes must agree with the type that the fetch reports.
        EXPECT_EQ(sniff_content_type(r.content), r.type) << r.what;
    }

    // an {"error": ...} body moves on to the files path; so does an empty answer
    const std::string txid = label_txid("error first");
    chain.ord("/content/" + txid + "_3", {ok_json({{"error", "not found"}})});
    // Three bytes are enough for a JPEG, in contrast to the four that were too few for PNG.
    chain.ord("/api/files/inscriptions/" + txid + "_3", {bytes_reply({0xFF, 0xD8, 0xFF})});
    std::string type;
    Bytes content;
    ASSERT_TRUE(fetch_inscription_content(txid + "_3", type, content, true));
    EXPECT_EQ(type, "image/jpeg");
    EXPECT_EQ(scripted::requests(chain.ord_path + "/content/" + txid + "_3").size(), 1u);
    EXPECT_EQ(scripted::requests(chain.ord_path + "/api/files/inscriptions/" + txid + "_3").size(), 1u);

    const std::string gone = label_txid("nowhere");
    chain.ord("/content/" + gone + "_0", {status_reply(200, "")});
    // The status is 200, so it is the body that must be recognised as an error.
    chain.ord("/api/files/inscriptions/" + gone + "_0", {status_reply(200, R"({"error":"gone"})")});
    EXPECT_FALSE(fetch_inscription_content(gone, type, content, true));
    EXPECT_TRUE(type.empty() && content.empty());
    std::string cached_type;
    Bytes cached;
    // Neither the empty answer nor the error body may be cached, or later fetches would hand it
    // out as content.
    EXPECT_FALSE(read_ord_cache(gone, cached_type, cached));
}

TEST_F(Fetch, OversizedContentIsHandedOutButNotCached) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    const std::string txid = label_txid("oversized");
    // One byte above the largest body the cache takes.
    chain.ord("/content/" + txid + "_0", {status_reply(200, std::string(kMaxOrdCacheBody + 1, 'A'))});
    std::string type;
    Bytes content;
    ASSERT_TRUE(fetch_inscription_content(txid + "_0", type, content, true));
    // The limit concerns storage only; the caller still receives every byte.
    EXPECT_EQ(content.size(), kMaxOrdCacheBody + 1);
    EXPECT_EQ(type, "application/octet-stream");
    EXPECT_FALSE(path_exists(ord_cache_folder() + "/" + txid + "_0.bin"));
}

TEST_F(Fetch, CacheOnlyAndRefusedOutpoints) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    // Both results start with old values, which the failing call has to clear.
    std::string type = "stale";
    Bytes content = bytes_of("stale");
    const std::string txid = label_txid("cache only");
    EXPECT_FALSE(fetch_inscription_content(txid, type, content, false));
    EXPECT_TRUE(type.empty() && content.empty());
    // a cached empty body counts as missing
    make_folders(ord_cache_folder());
    // The files are written by hand under the bare txid, the same text that is passed to the
    // fetch, because the cache names its files after the outpoint as written.
    put_file(ord_cache_folder() + "/" + txid + ".bin", "");
    put_file(ord_cache_folder() + "/" + txid + ".typ", "text/plain");
    EXPECT_FALSE(fetch_inscription_content(txid, type, content, false));
    // texts that are no outpoint are never fetched
    for (const std::string& bad : {std::string("abc"), txid + ":0", txid + "_-1", std::string(64, 'g')})
        EXPECT_FALSE(fetch_inscription_content(bad, type, content, true)) << bad;
    // These empty logs cover the cache-only calls above as well as the refused texts.
    EXPECT_TRUE(chain.woc_requests().empty());
    EXPECT_TRUE(scripted::requests(chain.ord_path).empty());

    // what follows the index in the caller's text never reaches the indexer's path
    const std::string sly = txid + "_0/../../admin?x=";
    // The text begins with a proper outpoint, so it is fetched, but the requests are built from
    // the parsed txid and index. Nothing is scripted for either path, which is why the result is
    // false.
    EXPECT_FALSE(fetch_inscription_content(sly, type, content, true));
    const json asked = scripted::requests(chain.ord_path);
    // Both content paths were tried, /content first. ASSERT stops here on another count, before
    // the entries are read by index.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0]["path"], chain.ord_path + "/content/" + txid + "_0");
    EXPECT_EQ(asked[1]["path"], chain.ord_path + "/api/files/inscriptions/" + txid + "_0");
}

TEST_F(Fetch, TxoRecords) {
    QM_REQUIRE_PEERS();
    ChainScope chain;
    const std::string txid = label_txid("txo");
    // The replies are used in order: a proper record, an array, broken JSON and a 500, which then
    // stays the answer for later requests.
    chain.ord("/txos/" + txid + "_1", {ok_json({{"txid", txid}, {"vout", 1}, {"satoshis", 1}}), ok_json(json::array()),
                                       status_reply(200, "{broken"), status_reply(500)});
    json txo;
    ASSERT_TRUE(fetch_txo(txid + "_1", txo));
    EXPECT_EQ(txo["vout"], 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(fetch_txo(txid + "_1", txo)) << i;
        // The record from the first call must not survive a failure; the result is set to null
        // each time.
        EXPECT_TRUE(txo.is_null()) << i;
    }
    // Unlike the content fetch, a txo record needs an explicit index, and no _0 is assumed.
    EXPECT_FALSE(fetch_txo(txid, txo)) << "a bare txid asks nobody";
    EXPECT_FALSE(fetch_txo(txid + "_", txo));
    EXPECT_FALSE(fetch_txo(txid + "_1/../x", txo)) << "asks for _1, which now fails";
    // One success, three failures and the text with the extra path make five; the bare txid and
    // the one with an empty index add none.
    EXPECT_EQ(scripted::requests(chain.ord_path + "/txos/").size(), 5u);
}
