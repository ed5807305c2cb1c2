// Skrit letter bytes: the preimage, the signed letter's JSON both ways, the reader's signature check
// and the envelope, sealed and opened by the two holders.
#include "letters/skrit_letter.h"

#include "letters/bie1.h"
#include "mail/header_decode.h"
#include "wallet/bitcoin_primitives.h"
#include "wallet/signed_message.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

namespace {

// 64 hex digits each, the text form of a 32-byte private key. They differ so that a test can tell
// which holder opened a copy; the envelope test uses a third key of fives for somebody who holds
// neither copy.
const std::string kSenderPriv(64, '3');
const std::string kRecipientPriv(64, '4');

// Derives the public key at run time, so it cannot drift from the private key in use. EXPECT_TRUE
// does not stop the caller: after a failed derivation the test goes on with whatever pub holds.
std::string pub_of(const std::string& priv) {
    std::string pub;
    EXPECT_TRUE(pubkey_from_priv(priv, pub));
    return pub;
}

std::string base64(const std::string& raw) {
    // Base64 gives 4 characters for each started group of 3 bytes, and EVP_EncodeBlock also writes
    // a closing NUL, hence the extra one. For 64 raw bytes that is 22 groups, 88 characters and a
    // buffer of 89.
    std::string out(4 * ((raw.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(raw.data()), static_cast<int>(raw.size()));
    // The returned length leaves out the NUL, so this cuts the spare character off; otherwise it
    // would travel inside the signature text.
    out.resize(static_cast<size_t>(n));
    return out;
}

// A letter signed as the wallet signs it: r and s of the signed-message signature, 64 bytes.
SkritSignedLetter signed_letter(const std::string& body = "Dear Bo,\nhello | there: \xc3\xa9") {
    SkritSignedLetter l;
    l.from = "ann@example.com";
    l.home = "ann@house.test";
    l.to = "bo@house.test";
    l.sub = "Hi";
    l.body = body;
    l.ts = 1767225600;
    l.pub = pub_of(kSenderPriv);
    std::string compact;
    // The five texts and numbers that go into the preimage have to be set before this call. A
    // field edited afterwards no longer matches the signature, which is what the signature check
    // test relies on.
    EXPECT_TRUE(sign_bitcoin_message(kSenderPriv, skrit_preimage(l.from, l.to, l.sub, l.body, l.ts), compact));
    // The compact form is base64 of 65 bytes, one header byte and then r and s. Dropping the first
    // byte leaves the 64 bytes a letter carries, encoded again.
    l.sig = base64(base64_decode(compact).substr(1));
    return l;
}

}  // namespace

// Each text is written as its length, a colon and the text itself. The length counts bytes and not
// characters, so the single letter in the third case, two bytes in UTF-8, gets the prefix 2. The
// timestamp comes last without a length, with its sign if negative.
TEST(SkritLetter, Preimage) {
    EXPECT_EQ(skrit_preimage("ann", "bo", "Hi", "", 42), "TW1|skrit|3:ann|2:bo|2:Hi|0:|42");
    EXPECT_EQ(skrit_preimage("", "", "", "", 0), "TW1|skrit|0:|0:|0:|0:|0");
    EXPECT_EQ(skrit_preimage("a", "b", "\xc3\xa9", "x", -7), "TW1|skrit|1:a|1:b|2:\xc3\xa9|1:x|-7");
    // Separators inside texts cannot make two letters share a preimage.
    EXPECT_NE(skrit_preimage("a|1:b", "", "", "", 1), skrit_preimage("a", "b", "", "", 1));
    // The length 5 swallows the inner separator. The pair "a" and "b" would begin with 1:a|1:b
    // instead, so the two stay apart although their texts contain the same characters.
    EXPECT_EQ(skrit_preimage("a|1:b", "", "", "", 1), "TW1|skrit|5:a|1:b|0:|0:|0:|1");
}

TEST(SkritLetter, SerialisesCompactSortedRawUtf8) {
    SkritSignedLetter l;
    l.from = "a\"b\\c";
    l.body = "line\n\ttab\x01 \xc3\xa9 /";
    l.ts = 5;
    std::string out;
    ASSERT_TRUE(serialize_skrit_letter(l, out));
    EXPECT_EQ(out,
              "{\"body\":\"line\\n\\ttab\\u0001 \xc3\xa9 /\",\"from\":\"a\\\"b\\\\c\",\"home\":\"\",\"pub\":\"\","
              "\"sig\":\"\",\"sub\":\"\",\"to\":\"\",\"ts\":5}");
    // A lone 0xc3 starts a two-byte UTF-8 sequence that never ends. Serialising refuses it and
    // also empties the output, so the text of the earlier success cannot be mistaken for this
    // letter.
    l.sub = "bad \xc3";
    EXPECT_FALSE(serialize_skrit_letter(l, out));
    EXPECT_EQ(out, "");
}

TEST(SkritLetter, ParsesWhatItWritesAndReadsLeniently) {
    SkritSignedLetter l = signed_letter();
    std::string bytes;
    ASSERT_TRUE(serialize_skrit_letter(l, bytes));
    SkritSignedLetter back;
    ASSERT_TRUE(parse_skrit_letter(bytes, back));
    EXPECT_EQ(back.body, l.body);
    EXPECT_EQ(back.from, l.from);
    EXPECT_EQ(back.home, l.home);
    EXPECT_EQ(back.ts, l.ts);
    EXPECT_EQ(back.sig, l.sig);

    // Unknown keys are skipped and missing ones read as empty or 0, but a known key of the wrong
    // type refuses the whole letter. A fractional ts is cut towards zero, 12.9 to 12 and -12.9 to
    // -12. INT64_MAX still fits; one more is refused rather than wrapped.
    struct Row {
        const char* json;
        bool ok;
        int64_t ts;
    } rows[] = {
        {"{}", true, 0},
        {"{\"ts\":12.9}", true, 12},
        {"{\"ts\":-12.9}", true, -12},
        {"{\"ts\":9223372036854775807}", true, INT64_MAX},
        {"{\"ts\":9223372036854775808}", false, 0},
        {"{\"ts\":1e30}", false, 0},
        {"{\"ts\":\"42\"}", false, 0},
        {"{\"ts\":null}", false, 0},
        {"{\"sub\":7}", false, 0},
        {"{\"pub\":null}", false, 0},
        {"{\"extra\":[1],\"ts\":3}", true, 3},
        {"[]", false, 0},
        {"\"text\"", false, 0},
        {"{\"sub\":\"x\"", false, 0},
        {"", false, 0},
    };
    for (const Row& row : rows) {
        // Starts from a filled letter, with sub "Hi" and a large ts, so the checks below also
        // prove that parsing resets the old fields, both when it succeeds without them and when it
        // fails.
        SkritSignedLetter read = l;
        EXPECT_EQ(parse_skrit_letter(row.json, read), row.ok) << row.json;
        EXPECT_EQ(read.ts, row.ts) << row.json;
        EXPECT_EQ(read.sub, "") << row.json;
    }
}

TEST(SkritLetter, SignatureCheck) {
    SkritSignedLetter good = signed_letter();
    EXPECT_EQ(good.sig.size(), 88u);
    EXPECT_TRUE(skrit_signature_valid(good));

    // Edits a fresh copy of the good letter each time, so a refusal can only come from that one
    // edit.
    auto changed = [&](auto edit) {
        SkritSignedLetter l = good;
        edit(l);
        return skrit_signature_valid(l);
    };
    EXPECT_FALSE(changed([](SkritSignedLetter& l) { l.body += "!"; }));
    EXPECT_FALSE(changed([](SkritSignedLetter& l) { l.ts += 1; }));
    EXPECT_FALSE(changed([](SkritSignedLetter& l) { l.to = "eve@house.test"; }));
    EXPECT_FALSE(changed([](SkritSignedLetter& l) { l.pub = ""; }));
    // This key is well formed but belongs to somebody else, so the check has to fail on the
    // signature itself and not on reading the key.
    EXPECT_FALSE(changed([&](SkritSignedLetter& l) { l.pub = pub_of(kRecipientPriv); }));
    EXPECT_FALSE(changed([](SkritSignedLetter& l) { l.sig = ""; }));
    // The recoverable 65-byte form of the same signature is refused.
    EXPECT_FALSE(changed([&](SkritSignedLetter& l) {
        std::string compact;
        // 65 bytes also encode to 88 base64 characters, just like 64, so only the decoded length
        // tells the two forms apart.
        sign_bitcoin_message(kSenderPriv, skrit_preimage(l.from, l.to, l.sub, l.body, l.ts), compact);
        l.sig = compact;
    }));
    // "home" and "pub" encoding are outside the signature.
    EXPECT_TRUE(changed([](SkritSignedLetter& l) { l.home = "other@house.test"; }));
}

TEST(SkritLetter, EnvelopeSealsToBothHolders) {
    SkritSignedLetter l = signed_letter(std::string(3000, 'w'));
    std::string text;
    // The first key given is the one whose copy lands in a, the second in b; opened_b further down
    // reports which of them was opened.
    ASSERT_TRUE(seal_skrit_letter(l, pub_of(kRecipientPriv), l.pub, text));
    ASSERT_EQ(text.substr(0, 6), "{\"a\":\"");
    EXPECT_NE(text.find("\",\"p\":\"TW-Skrit\",\"v\":1}"), std::string::npos);

    SkritEnvelope env;
    ASSERT_TRUE(parse_skrit_envelope(text, env));
    EXPECT_NE(env.a, env.b);
    std::string expected;
    ASSERT_TRUE(serialize_skrit_letter(l, expected));
    // Both holders must get back the very same bytes, and the signature must still hold on the
    // letter parsed from them.
    for (const std::string& priv : {kRecipientPriv, kSenderPriv}) {
        std::string bytes;
        bool opened_b = false;
        ASSERT_TRUE(open_skrit_envelope(env, priv, bytes, opened_b));
        EXPECT_EQ(bytes, expected);
        EXPECT_EQ(opened_b, priv == kSenderPriv);
        SkritSignedLetter read;
        ASSERT_TRUE(parse_skrit_letter(bytes, read));
        EXPECT_TRUE(skrit_signature_valid(read));
    }
    std::string bytes = "stale";
    bool opened_b = true;
    EXPECT_FALSE(open_skrit_envelope(env, std::string(64, '5'), bytes, opened_b));
    EXPECT_EQ(bytes, "");
    // A tampered recipient copy still leaves the sender's copy; a tampered pair opens for nobody.
    env.a[100] = env.a[100] == '0' ? '1' : '0';
    EXPECT_FALSE(open_skrit_envelope(env, kRecipientPriv, bytes, opened_b));
    EXPECT_TRUE(open_skrit_envelope(env, kSenderPriv, bytes, opened_b));
    EXPECT_TRUE(opened_b);

    // An x coordinate of all f digits is larger than the field prime of secp256k1, so no curve
    // point has it. Sealing fails as a whole and empties the text, even though the sender's own
    // key is fine.
    EXPECT_FALSE(seal_skrit_letter(l, "02" + std::string(64, 'f'), l.pub, text));
    EXPECT_EQ(text, "");
}

TEST(SkritLetter, EnvelopeParsing) {
    // The protocol name in p must match exactly, with case and trailing blank counting. The value
    // of v is not looked at, and a or b may be absent, but one that is present must be a string.
    struct Row {
        const char* json;
        bool ok;
    } rows[] = {
        {"{\"a\":\"00\",\"b\":\"11\",\"p\":\"TW-Skrit\",\"v\":1}", true},
        {"{\"p\":\"TW-Skrit\",\"v\":\"later\"}", true},
        {"{\"a\":\"00\",\"p\":\"TW-Skrit\"}", true},
        {"{\"a\":\"00\",\"p\":\"tw-skrit\",\"v\":1}", false},
        {"{\"a\":\"00\",\"p\":\"TW-Skrit \",\"v\":1}", false},
        {"{\"a\":\"00\",\"v\":1}", false},
        {"{\"a\":1,\"p\":\"TW-Skrit\"}", false},
        {"{\"b\":[],\"p\":\"TW-Skrit\"}", false},
        {"[\"TW-Skrit\"]", false},
        {"not json", false},
    };
    for (const Row& row : rows) {
        // Filled beforehand so that a refusal has something to clear; the joined string below is
        // empty only if both copies are.
        SkritEnvelope env{"x", "y"};
        EXPECT_EQ(parse_skrit_envelope(row.json, env), row.ok) << row.json;
        if (!row.ok) {
            EXPECT_EQ(env.a + env.b, "") << row.json;
        }
    }
    EXPECT_EQ(serialize_skrit_envelope({"ab", "cd"}), "{\"a\":\"ab\",\"b\":\"cd\",\"p\":\"TW-Skrit\",\"v\":1}");
}
