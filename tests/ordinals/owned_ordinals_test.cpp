// Lookups on the loaded wallet's owned ordinals, and registering an inscription the wallet made.
#include "ordinals/owned_ordinals.h"
#include "ordinals/ord_cache.h"
#include "ordinals/register_inscription.h"

#include "wallet/coin_test_support.h"
#include "wallet/file_ops.h"
#include "wallet/outpoints.h"
#include "wallet/wallet_files.h"

#include <gtest/gtest.h>

namespace {

// The other fields keep their defaults, which is enough for lookups that go by origin and the
// hidden flag.
OwnedOrdinal item(const std::string& origin, bool hidden = false) {
    OwnedOrdinal o;
    o.origin = origin;
    o.hidden = hidden;
    return o;
}

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string upper(std::string s) {
    // The cast to unsigned char matters because toupper is undefined for negative values other
    // than EOF.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Only the Windows build can write the protected wallet file, so only there a save is visible.
#ifdef _WIN32
constexpr bool saves_visible = true;
#else
constexpr bool saves_visible = false;
#endif

}  // namespace

// Lookups return a pointer into the list itself, so the expectations compare addresses and thereby
// check the position as well as the origin.
TEST(OwnedOrdinals, FindSameOriginAndAdd) {
    reset_coin_globals();
    const std::string t = label_txid("owned");
    tw_vorn.owned_ordinals = {item(t + "_0"), item(t + "_1")};
    EXPECT_EQ(find_owned_ordinal(t + "_1"), &tw_vorn.owned_ordinals[1]);
    EXPECT_EQ(find_owned_ordinal(t), nullptr) << "a bare txid is not the text with _0";
    // Looser than the lookup above: here a bare txid does stand for output 0, letter case is
    // ignored, and a txid in reversed byte order still matches if the index agrees.
    EXPECT_TRUE(same_origin(t, t + "_0"));
    EXPECT_TRUE(same_origin(upper(t), t + "_0"));
    EXPECT_TRUE(same_origin(reverse_txid(t) + "_1", t + "_1"));
    EXPECT_FALSE(same_origin(t + "_1", t + "_2"));
    // Texts that are no outpoints match when they are equal.
    EXPECT_FALSE(same_origin("nothing", "else"));
    EXPECT_TRUE(same_origin("same", "same"));

    // A duplicate origin and an empty one are both refused, and the size check shows that neither
    // changed the list.
    EXPECT_FALSE(add_owned_ordinal(item(t + "_1")));
    EXPECT_FALSE(add_owned_ordinal(item("")));
    EXPECT_EQ(tw_vorn.owned_ordinals.size(), 2u);
    EXPECT_TRUE(add_owned_ordinal(item(t + "_2")));
    EXPECT_EQ(tw_vorn.owned_ordinals.back().origin, t + "_2");

    // the list changed in place after lookups (an item erased and one appended, keeping the size
    // and storage; an origin rewritten; a reload of other items): every answer follows the list
    auto& owned = tw_vorn.owned_ordinals;
    // This lookup comes first so that anything remembered from it is out of date after the edits.
    // Erasing _0 and appending _3 turns _0, _1, _2 into _1, _2, _3: still three items, so the size
    // alone cannot reveal the change.
    ASSERT_EQ(find_owned_ordinal(t + "_0"), &owned[0]);
    owned.erase(owned.begin());
    owned.push_back(item(t + "_3"));
    EXPECT_EQ(find_owned_ordinal(t + "_0"), nullptr);
    EXPECT_EQ(find_owned_ordinal(t + "_1"), &owned[0]);
    EXPECT_EQ(find_owned_ordinal(t + "_3"), &owned[2]);
    // Only the text of one item changes here, neither the size nor the address of the items.
    owned[0].origin = t + "_9";
    EXPECT_EQ(find_owned_ordinal(t + "_1"), nullptr);
    EXPECT_EQ(find_owned_ordinal(t + "_9"), &owned[0]);
    const size_t size = owned.size();
    owned.clear();
    // With a size of 3 the new origins are _20, _21 and _22, which puts _21 at index 1.
    for (size_t i = 0; i < size; ++i) owned.push_back(item(t + "_" + std::to_string(20 + i)));
    EXPECT_EQ(find_owned_ordinal(t + "_3"), nullptr);
    EXPECT_EQ(find_owned_ordinal(t + "_21"), &owned[1]);
    reset_coin_globals();
}

TEST(OwnedOrdinals, TokenIdsAndHiddenItems) {
    ScopedDataRoot data;
    reset_coin_globals();
    const std::string token = label_txid("deploy") + "_0";
    const std::string lot1 = label_txid("lot one") + "_0", lot2 = label_txid("lot two") + "_1";
    const std::string image = label_txid("image") + "_0", uncached = label_txid("uncached") + "_0";
    // Both lots carry this one body, so two different origins resolve to the same token id.
    const std::string body = R"({"p":"bsv-20","op":"transfer","id":")" + token + R"(","amt":"5"})";
    write_ord_cache(lot1, "application/bsv-20", bytes_of(body));
    write_ord_cache(lot2, "application/bsv-20", bytes_of(body));
    write_ord_cache(image, "image/png", {0x89, 'P', 'N', 'G'});
    // The token id comes from the "id" in a cached token body. An origin whose cached content is
    // an image, or that has no cache entry, stands for itself.
    EXPECT_EQ(token_id_of(lot1), token);
    EXPECT_EQ(token_id_of(image), image);
    EXPECT_EQ(token_id_of(uncached), uncached);
    // a memo answers as the reads do, and keeps the facts of its first read
    CachedBodyMemo memo;
    // Besides comparing answers, this loop makes the memo read all three entries, including the
    // absence of the uncached one, which the checks below depend on.
    for (const std::string& t : {lot1, image, uncached}) EXPECT_EQ(token_id_of(t, &memo), token_id_of(t)) << t;
    EXPECT_EQ(memo.of(image).type, "image/png");
    EXPECT_FALSE(memo.of(uncached).cached);
    // The entry is written after the memo's first read: a direct call now finds the token, while
    // the memo goes on answering with the origin. Whoever needs fresh facts needs a fresh memo.
    write_ord_cache(uncached, "application/bsv-20", bytes_of(body));
    EXPECT_EQ(token_id_of(uncached), token);
    EXPECT_EQ(token_id_of(uncached, &memo), uncached);

    // The list is assigned directly because add_owned_ordinal refuses a second item with the same
    // origin, and the image has to appear twice, once hidden and once visible.
    tw_vorn.owned_ordinals = {item(lot1, true), item(lot2, true), item(image, true), item(image, false)};
    EXPECT_TRUE(is_hidden_owned(token)) << "every lot of the token is hidden";
    EXPECT_TRUE(is_hidden_owned(lot1));
    EXPECT_FALSE(is_hidden_owned(image)) << "one visible copy makes it visible";
    // False although the body cached above names the hidden token: no owned item has this origin,
    // and the question is not put for its token id.
    EXPECT_FALSE(is_hidden_owned(uncached));
    EXPECT_FALSE(is_hidden_owned(""));
    // the index answers as the item-by-item reading does, for this state and the next
    const std::vector<std::string> texts = {token, lot1, lot2, image, uncached, ""};
    const HiddenOwnedIndex before;
    for (const std::string& t : texts) EXPECT_EQ(before.is_hidden(t), is_hidden_owned(t)) << t;
    // Showing lot2 alone is enough to make the token visible, even though lot1 stays hidden.
    tw_vorn.owned_ordinals[1].hidden = false;
    EXPECT_FALSE(is_hidden_owned(token));
    const HiddenOwnedIndex after;
    for (const std::string& t : texts) EXPECT_EQ(after.is_hidden(t), is_hidden_owned(t)) << t;
    EXPECT_TRUE(before.is_hidden(token)) << "an index keeps the state it was built from";
    reset_coin_globals();
}

class Register : public BoundWalletTest {};

TEST_F(Register, AddsCompletesAndCaches) {
    load_test_wallet(wallet_id, 3);
    // The expected address path below, m/44'/236'/5'/0/2, ends in this 2 and takes its account
    // from the slot, 5.
    tw_vorn.recv[5] = 2;
    const std::string txid = label_txid("change");
    const std::string key = txid + "_1";

    // A txid of 63 characters and a negative output index are both turned away before anything is
    // recorded, cached or saved. These calls must run first, while neither the cache folder nor
    // the wallet file exists.
    register_inscription(txid.substr(0, 63), "text/plain", "x", nullptr, "", 1);
    register_inscription(txid, "text/plain", "x", nullptr, "", -1);
    EXPECT_TRUE(tw_vorn.owned_ordinals.empty());
    EXPECT_FALSE(path_exists(ord_cache_folder()));
    EXPECT_FALSE(path_exists(file));

    const Bytes body = bytes_of(R"({"p":"bsv-20","op":"transfer","amt":"40"})");
    register_inscription(txid, "application/bsv-20", "  Jam lot", &body, "", 1);
    ASSERT_EQ(tw_vorn.owned_ordinals.size(), 1u);
    const OwnedOrdinal& rec = tw_vorn.owned_ordinals[0];
    EXPECT_EQ(rec.origin, key);
    EXPECT_EQ(rec.txid, txid);
    EXPECT_EQ(rec.vout, 1);
    EXPECT_EQ(rec.type, "application/bsv-20");
    EXPECT_EQ(rec.name, "  Jam lot") << "the record keeps the name as given";
    EXPECT_EQ(read_ord_cache_name(key), "Jam lot") << "the cache keeps it cleaned";
    EXPECT_EQ(rec.address, fixed_address(6)) << "m/44'/236'/5'/0/2";
    // The body's amount of 40 is not copied into the record; amount, decimals and token id stay
    // empty at registration.
    EXPECT_TRUE(rec.amt.empty() && rec.dec.empty() && rec.token_id.empty() && !rec.hidden && !rec.created);
    std::string type;
    Bytes cached;
    ASSERT_TRUE(read_ord_cache(key, type, cached));
    EXPECT_EQ(cached, body);
    EXPECT_EQ(path_exists(file), saves_visible);

    // an entry already owned: empty type and icon are filled and saved once; again changes nothing
    tw_vorn.owned_ordinals[0].type.clear();
    // With the file removed, its presence after the next call can only come from a save made by
    // that call.
    delete_file(file);
    register_inscription(txid, "application/bsv-20", "Other", nullptr, "icon_1", 1);
    EXPECT_EQ(tw_vorn.owned_ordinals[0].type, "application/bsv-20");
    EXPECT_EQ(tw_vorn.owned_ordinals[0].icon, "icon_1");
    EXPECT_EQ(tw_vorn.owned_ordinals[0].name, "  Jam lot") << "a set field is never replaced";
    EXPECT_EQ(path_exists(file), saves_visible);
    delete_file(file);
    // Type and icon are set by now, and the differing name "Other" does not count as something to
    // fill.
    register_inscription(txid, "application/bsv-20", "Other", nullptr, "icon_1", 1);
    EXPECT_FALSE(path_exists(file)) << "nothing filled, nothing saved";
    EXPECT_EQ(tw_vorn.owned_ordinals.size(), 1u);
}

// Without HD keys the ordinal is still recorded, but with an empty address, although the wallet
// has one of its own. The call also shows that output 0, an empty name and a null body are
// accepted.
TEST_F(Register, SingleKeyWalletGetsNoAddress) {
    tw_vorn.hd = false;
    tw_vorn.priv = std::string(64, '1');
    tw_vorn.address = "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH";
    const std::string txid = label_txid("single");
    register_inscription(txid, "text/plain", "", nullptr, "", 0);
    ASSERT_EQ(tw_vorn.owned_ordinals.size(), 1u);
    EXPECT_EQ(tw_vorn.owned_ordinals[0].origin, txid + "_0");
    EXPECT_TRUE(tw_vorn.owned_ordinals[0].address.empty());
}
