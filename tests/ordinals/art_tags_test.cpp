// Artwork tags, the artwork-kind store, the inscription output scripts written byte for byte, and
// the artwork and identity readers of txo records.
#include "ordinals/art_tags.h"
#include "ordinals/inscription_envelope.h"
#include "ordinals/inscription_script.h"
#include "ordinals/ord_cache.h"
#include "ordinals/txo_artwork.h"

#include "ordinals/ordinals_fixtures.h"
#include "support/test_data.h"
#include "wallet/wallet_test_support.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

using nlohmann::json;

namespace {

// A tag as the writing program makes it: AES-256-GCM under SHA-256 of the label, IV | tag | text.
std::string make_tag(const std::string& plain, const std::string& label = art_tag_label) {
    // The 32-byte digest is used directly as the AES-256 key, so a label of any length will do.
    const Bytes key = sha256(reinterpret_cast<const uint8_t*>(label.data()), label.size());
    Bytes iv(12);
    for (size_t i = 0; i < iv.size(); ++i) iv[i] = static_cast<uint8_t>(0x10 + i);
    // GCM adds no padding, so the ciphertext is as long as the text; the 16 spare bytes are cut
    // off again by the resize below.
    Bytes out(plain.size() + 16), tag(16);
    int len = 0, tail = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // The cipher is chosen first without key or IV, because the IV length has to be set on the
    // context before the IV itself is handed over in the second init call.
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr);
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.data(), iv.data());
    // For an empty text the update is left out and len stays 0, so the final call writes at the
    // start of the buffer and the result is only IV and tag.
    if (!plain.empty())
        EVP_EncryptUpdate(ctx, out.data(), &len, reinterpret_cast<const uint8_t*>(plain.data()), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, out.data() + len, &tail);
    // The tag can be read only after the final call has completed the encryption.
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag.data());
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(len + tail));
    return hex_encode(iv) + hex_encode(tag) + hex_encode(out);
}

std::string text_hex(const std::string& s) { return hex_encode(Bytes(s.begin(), s.end())); }

json rarev(const std::string& tag, const std::string& type, const std::string& name = "") {
    // The shape of a record's data member: the MAP fields beside the inscription's file type. An
    // empty name leaves the member out altogether instead of storing an empty text.
    json data{{"map", {{"app", "RarEveduziro"}, {"type", "ord"}, {"tag", tag}}}, {"insc", {{"file", {{"type", type}}}}}};
    if (!name.empty()) data["map"]["name"] = name;
    return data;
}

}  // namespace

TEST(ArtTags, Decrypt) {
    // The length follows from the text: 12 bytes of IV, 16 of tag and 7 of "Artwork" make 35 bytes
    // or 70 hex digits, and the 11 letters of "Certificate" make 39 bytes or 78 digits. The kind
    // reader falls back on these two lengths when a tag does not decrypt.
    EXPECT_EQ(make_tag("Artwork").size(), 70u);
    EXPECT_EQ(make_tag("Certificate").size(), 78u);
    EXPECT_EQ(decrypt_art_tag(make_tag("Artwork")), "Artwork");
    EXPECT_EQ(decrypt_art_tag(make_tag("Certificate")), "Certificate");
    // The empty string stands both for a tag that holds no text and for every failure below, so a
    // caller cannot tell the two apart.
    EXPECT_EQ(decrypt_art_tag(make_tag("")), "") << "28 bytes with a valid tag: the empty plaintext";
    EXPECT_EQ(decrypt_art_tag(make_tag("").substr(0, 54)), "") << "27 bytes";
    std::string damaged = make_tag("Artwork");
    // The last digit belongs to the ciphertext. Picking '1' for '0' and '0' for anything else
    // makes sure that it really changes, so the GCM tag no longer matches.
    damaged.back() = damaged.back() == '0' ? '1' : '0';
    EXPECT_EQ(decrypt_art_tag(damaged), "");
    EXPECT_EQ(decrypt_art_tag(make_tag("Artwork", "another label")), "") << "a tag of another key";
    EXPECT_EQ(decrypt_art_tag(make_tag("Artwork").substr(1)), "") << "odd length";
    // The length is right for "Artwork", but the characters are not hex digits.
    EXPECT_EQ(decrypt_art_tag(std::string(70, 'z')), "");

    // The label is a global shared with the other tests, so it is put back at the end. EXPECT,
    // unlike ASSERT, does not leave the function on failure, so the restoring line is still
    // reached.
    const std::string saved = art_tag_label;
    art_tag_label = "another label";
    EXPECT_EQ(decrypt_art_tag(make_tag("Artwork", "another label")), "Artwork") << "the label is a setting";
    art_tag_label = saved;
}

TEST(ArtTags, OutpointKeysAndStore) {
    // The rows show the normal form of a key: the txid in lower case, and _0 added to a bare txid.
    // A missing index, another separator, a digit that is not hex or an empty text gives an empty
    // key.
    const std::string lower(64, 'c'), upper(64, 'C');
    struct Row {
        std::string in, key;
    } rows[] = {
        {upper, lower + "_0"}, {lower + "_2", lower + "_2"}, {upper + "_17", lower + "_17"},
        {lower + "_", ""},     {lower + ":1", ""},           {std::string(63, 'c') + "g", ""},
        {"", ""},
    };
    for (const Row& r : rows) EXPECT_EQ(art_outpoint_key(r.in), r.key) << r.in;

    ScopedDataRoot root;
    EXPECT_EQ(read_art_kind(upper), "") << "no store yet";
    store_art_kind(upper, "Artwork");
    store_art_kind(lower + "_1", "Certificate");
    store_art_kind(lower + "_1", "Artwork");
    // An empty outpoint and an empty kind are both ignored; the exact comparison of the file below
    // shows that neither left a member behind.
    store_art_kind("", "Artwork");
    store_art_kind(lower + "_3", "");
    EXPECT_EQ(read_art_kind(lower), "Artwork");
    EXPECT_EQ(read_art_kind(lower + "_1"), "Artwork") << "a later store replaces the kind";
    EXPECT_EQ(read_art_kind(lower + "_3"), "");
    // The JSON object keeps its keys sorted, so the text can be compared whole without regard to
    // the order of the store calls.
    EXPECT_EQ(get_file(art_tags_path()), json({{lower + "_0", "Artwork"}, {lower + "_1", "Artwork"}}).dump()) << "compact";

    // a kind stored under the text as given is found when the key is absent
    put_file(art_tags_path(), json({{upper + "_4", "Certificate"}}).dump());
    // The normal key would be the lower-case one, which this file does not hold, so the answer can
    // come only from the second lookup with the text as given.
    EXPECT_EQ(read_art_kind(upper + "_4"), "Certificate");
    // a store that holds an array is replaced by an object with only the new member
    put_file(art_tags_path(), "[1,2]");
    EXPECT_EQ(read_art_kind(lower), "");
    store_art_kind(lower, "Certificate");
    EXPECT_EQ(get_file(art_tags_path()), json({{lower + "_0", "Certificate"}}).dump());
}

TEST(ArtTags, ReadScopeKeepsTheStoreInStepWithThisProcess) {
    ScopedDataRoot root;
    const std::string a(64, 'd'), b(64, 'e');
    {
        // Inside the scope reads are answered from a copy held in memory. A store call must
        // therefore update both the copy and the file, or a later read would miss it.
        ArtKindReadScope scope;
        // This read comes before any store exists, so the scope also has to cope with starting
        // from nothing and still show the kinds stored afterwards.
        EXPECT_EQ(read_art_kind(a), "");
        store_art_kind(a, "Artwork");
        store_art_kind(b, "Certificate");
        EXPECT_EQ(read_art_kind(a), "Artwork");
        EXPECT_EQ(read_art_kind(b + "_0"), "Certificate");
        EXPECT_EQ(get_file(art_tags_path()), json({{a + "_0", "Artwork"}, {b + "_0", "Certificate"}}).dump());
        // another program's rewrite is read after the scope
        put_file(art_tags_path(), json({{a + "_0", "Certificate"}}).dump());
        EXPECT_EQ(read_art_kind(a), "Artwork");
    }
    EXPECT_EQ(read_art_kind(a), "Certificate");
    // The rewrite held only the first key. Once the scope has ended nothing of the old copy
    // remains, so the second kind is gone.
    EXPECT_EQ(read_art_kind(b), "");
}

TEST(InscriptionScripts, ByteForByte) {
    // the public outputs are exactly what the builder writes for the same owner, type and body
    const Bytes sigma = mainnet_output_script("sigma_text", 0);
    // A P2PKH script is 25 bytes: 76 a9 14, the 20-byte hash, then 88 ac. The owner hash passed to
    // the builder therefore starts at byte 3.
    ASSERT_GT(sigma.size(), 25u);
    Bytes built = inscription_output_script(&sigma[3], "text/plain", Bytes{'t', 'e', 's', 't', 'i', 'n', 'g'}, "", "");
    EXPECT_EQ(hex_encode(built), hex_encode(Bytes(sigma.begin(), sigma.begin() + static_cast<long>(built.size()))));
    EXPECT_EQ(sigma[built.size()], 0x6A) << "the rest of the public output is its signature";

    const Bytes kuro = mainnet_output_script("kuro_mint", 0);
    const std::string body = R"({"p":"bsv-20","op":"mint","tick":"kuro","amt":"1000"})";
    // This public output ends with its envelope, so the whole script is compared and not just its
    // beginning.
    EXPECT_EQ(hex_encode(inscription_output_script(&kuro[3], "application/bsv-20", Bytes(body.begin(), body.end()), "", "")),
              hex_encode(kuro));

    uint8_t hash[20];
    for (int i = 0; i < 20; ++i) hash[i] = static_cast<uint8_t>(i);
    const std::string tag = make_tag("Artwork");
    const std::string name_text = R"({"name":"  Heron of the Marsh, a long name that goes on past the cut"})";
    // The expected text reads as follows: the 25-byte P2PKH script, OP_FALSE OP_IF (0063), the
    // push of "ord", then OP_1 before the type, OP_5 before the name text and OP_0 before the
    // body, closed by OP_ENDIF (68). After OP_RETURN (6a) come the 34-byte (22) MAP prefix, SET
    // and the key and value pairs, each with its length in front. The body length 300 is written
    // low byte first, as 2c01.
    const Bytes art = inscription_output_script(hash, "image/png", Bytes(300, 0x89), name_text, tag);
    const std::string name48 = std::string("  Heron of the Marsh, a long name that goes on past the cut").substr(0, 48);
    std::string body_hex;
    for (int i = 0; i < 300; ++i) body_hex += "89";
    // field 5 is a 70-byte push; the body needs PUSHDATA2 (300 = 0x012C); the MAP name is the JSON
    // name cut to 48 bytes (0x30), the tag 70 hex digits (0x46)
    const std::string expected =
        "76a914000102030405060708090a0b0c0d0e0f1011121388ac" "0063" "03" + text_hex("ord") + "51" "09" + text_hex("image/png") +
        "55" "46" + text_hex(name_text) + "00" "4d2c01" + body_hex + "68" +
        "6a" "22" + text_hex("1PuQa7K62MiKCtssSLKy1kh56WWU7MtUR5") + "03" + text_hex("SET") + "03" + text_hex("app") + "0c" +
        text_hex("RarEveduziro") + "04" + text_hex("type") + "03" + text_hex("ord") + "04" + text_hex("name") + "30" +
        text_hex(name48) + "03" + text_hex("tag") + "46" + text_hex(tag);
    EXPECT_EQ(hex_encode(art), expected);

    InscriptionEnvelope env;
    ASSERT_TRUE(locate_inscription_envelope(art, env)) << "reads back at position 25";
    EXPECT_EQ(env.content_type, "image/png");
    EXPECT_EQ(env.body, Bytes(300, 0x89));
    // Field 5 keeps the complete JSON text; only the name in the MAP is shortened.
    EXPECT_EQ(env.secondary, name_text);

    // no name text and no tag: fields 1 and 0 only, no OP_RETURN; a name text that is not JSON
    // goes into field 5 but the MAP carries no name
    const Bytes plain = inscription_output_script(hash, "text/plain", Bytes{'x'}, "", "");
    // Fifty hex digits skip the 25-byte P2PKH script. What remains is the envelope alone, with the
    // one-byte body written as the push 01 78.
    EXPECT_EQ(hex_encode(plain).substr(50), "0063036f7264510a746578742f706c61696e00017868");
    const Bytes plain_named = inscription_output_script(hash, "text/plain", Bytes{'x'}, "Heron", tag);
    // OP_5 (55) followed by a push of five bytes.
    EXPECT_NE(hex_encode(plain_named).find("5505" + text_hex("Heron")), std::string::npos);
    EXPECT_EQ(hex_encode(plain_named).find(text_hex("name")), std::string::npos);
    // a JSON name is cut on a character boundary, untrimmed
    const std::string accented = std::string(47, 'e') + "\xC3\xA9";
    const Bytes cut = inscription_output_script(hash, "text/plain", Bytes{'x'}, json({{"name", accented}}).dump(), tag);
    EXPECT_NE(hex_encode(cut).find("04" + text_hex("name") + "2f" + text_hex(std::string(47, 'e')) + "03" + text_hex("tag")),
              std::string::npos);
    Bytes none;
    // With the last argument empty, not even the OP_RETURN is appended.
    art_ownership_map(none, "x", "");
    EXPECT_TRUE(none.empty());
}

TEST(ArtworkReaders, KindsNamesAndIdentity) {
    // The rows follow the order of decisions. The app must match exactly, including case. A tag
    // that decrypts settles the kind whatever the content type is. Otherwise a length of 78 means
    // Certificate and 70 means Artwork, and for other lengths the content type decides: an image
    // is Artwork, JSON is Certificate, plain text is nothing.
    struct Row {
        const char* what;
        json data;
        std::string kind;
    } rows[] = {
        {"tag decrypts to Artwork, JSON content", rarev(make_tag("Artwork"), "application/json"), "Artwork"},
        {"tag decrypts to Certificate, image content", rarev(make_tag("Certificate"), "image/png"), "Certificate"},
        {"78 characters that do not decrypt", rarev(std::string(78, 'a'), "text/plain"), "Certificate"},
        {"70 characters that do not decrypt", rarev(std::string(70, 'a'), "text/plain"), "Artwork"},
        {"10-character tag, image", rarev(std::string(10, 'a'), "image/png"), "Artwork"},
        {"10-character tag, JSON", rarev(std::string(10, 'a'), "application/json"), "Certificate"},
        {"10-character tag, plain text", rarev(std::string(10, 'a'), "text/plain"), ""},
        {"app in another case", json{{"map", {{"app", "rareveduziro"}, {"tag", make_tag("Artwork")}}}}, ""},
        {"map not an object", json{{"map", "RarEveduziro"}}, ""},
        {"no map", json{{"insc", {{"file", {{"type", "image/png"}}}}}}, ""},
    };
    for (const Row& r : rows) EXPECT_EQ(artwork_kind(nullptr, r.data), r.kind) << r.what;

    std::string name;
    // An empty tag falls through to the content type in the same way, and the name is handed out
    // trimmed.
    EXPECT_EQ(artwork_kind(&name, rarev("", "image/png", "  Heron \n")), "Artwork");
    EXPECT_EQ(name, "Heron");
    name = "kept";
    artwork_kind(&name, rarev("", "image/png", "Other"));
    EXPECT_EQ(name, "kept") << "a holder that is not empty is left alone";

    // record level: the output's own data first, then the origin's
    json txo{{"data", {{"types", {"ord"}}}}, {"origin", {{"outpoint", "o"}, {"data", rarev(make_tag("Certificate"), "image/png", "Cert")}}}};
    name.clear();
    EXPECT_EQ(txo_artwork_kind(txo, &name), "Certificate");
    EXPECT_EQ(name, "Cert");
    EXPECT_EQ(txo_artwork_kind(json::array(), nullptr), "");

    // a certificate kind is a hint only; identity comes from the TarrowickId MAP alone
    EXPECT_FALSE(is_identity_txo(txo, nullptr));
    json ident{{"origin", {{"outpoint", "o"}, {"data", {{"map", {{"app", "TarrowickId"}, {"name", " Jo "}}}}}}}};
    name.clear();
    EXPECT_TRUE(is_identity_txo(ident, &name));
    EXPECT_EQ(name, "Jo");
    // The app name is compared with its case here too, and a null name holder is allowed.
    EXPECT_FALSE(is_identity_map(nullptr, json{{"map", {{"app", "tarrowickid"}}}}));
    EXPECT_TRUE(is_identity_map(nullptr, json{{"map", {{"app", "TarrowickId"}}}}));
    // The two readers do not overlap: an identity record has no artwork kind.
    EXPECT_EQ(txo_artwork_kind(ident, nullptr), "");
}
