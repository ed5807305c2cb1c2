// Reading pushes, "ord" envelopes and outpoint texts, on public 1Sat transactions and on crafted
// scripts that end early, lie about their lengths or break the grammar.
#include "ordinals/inscription_envelope.h"
#include "ordinals/ord_cache.h"

#include "ordinals/ordinals_fixtures.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

Bytes text_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes hex(const std::string& s) { return hex_decode(s); }
std::string as_text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A P2PKH lock in hex, 25 bytes long: three opcode bytes, twenty bytes of 0xaa as the hash, two
// closing opcodes. The 40 characters are hex digits, two to a byte.
const std::string lock = "76a914" + std::string(40, 'a') + "88ac";
const std::string ord_head = "0063036f7264";  // OP_FALSE OP_IF "ord"

}  // namespace

TEST(Envelope, PublicTransactions) {
    for (const auto& row : read_test_json("ordinals/inscription_txs.json")) {
        // A txid is the double SHA-256 of the raw transaction shown in reverse byte order.
        // Checking it first proves the test data intact before the scripts inside it are relied
        // on.
        const Bytes digest = sha256d(hex(row["hex"].get<std::string>()));
        EXPECT_EQ(hex_encode(Bytes(digest.rbegin(), digest.rend())), row["txid"]) << row["name"];
    }
    struct Row {
        const char* tx;
        int32_t n;
        bool found;
        std::string type, body;
    } rows[] = {
        {"kuro_mint", 0, true, "application/bsv-20", R"({"p":"bsv-20","op":"mint","tick":"kuro","amt":"1000"})"},
        {"jam_deploy", 0, true, "application/bsv-20",
         R"({"p":"bsv-20","op":"deploy+mint","icon":"_1","sym":"JAM","amt":"111111111"})"},
        {"sigma_text", 0, true, "text/plain", "testing"},
        {"sns_reg", 0, true, "text/plain;charset=utf-8", R"({"p":"sns","op":"reg","name":"1999.sats"})"},
        {"mnee_transfer", 0, false, "", ""},  // the envelope is followed by a cosigner lock, not P2PKH
        {"kuro_mint", 1, false, "", ""},      // a plain P2PKH output
        {"kuro_mint", 4, false, "", ""},      // MAP data after OP_FALSE OP_RETURN
        {"jam_deploy", 1, false, "", ""},     // the icon as B data, no envelope
        {"jam_deploy", 2, false, "", ""},     // read past the icon's 0xFD script length
    };
    for (const Row& r : rows) {
        InscriptionEnvelope env;
        EXPECT_EQ(locate_inscription_envelope(mainnet_output_script(r.tx, r.n), env), r.found) << r.tx << " " << r.n;
        if (!r.found) continue;
        EXPECT_EQ(env.content_type, r.type) << r.tx;
        EXPECT_EQ(as_text(env.body), r.body) << r.tx;
        EXPECT_EQ(env.secondary, "") << r.tx;
    }
    // the envelope of the cosigned transfer itself reads; only the location rule refuses it
    const Bytes mnee = mainnet_output_script("mnee_transfer", 1);
    // The position is read and moved on: after the parse it stands right behind OP_ENDIF, which is
    // where the lock is then looked for.
    size_t pos = 0;
    std::string type;
    Bytes body;
    ASSERT_TRUE(parse_inscription_envelope(mnee, pos, type, &body));
    EXPECT_NE(as_text(body).find(R"("amt":"100")"), std::string::npos);
    EXPECT_FALSE(p2pkh_lock_at(mnee, pos));
}

TEST(Envelope, Grammar) {
    // Each script is a head followed by tag and value pairs. In "type only", 51 is tag 1, 0a
    // announces ten bytes, those spell "text/plain", and 68 closes the envelope. Tags are number
    // opcodes, with 00 for the body. Tag 1 gives the type and tag 5 the secondary text; the long
    // row shows the last type "b" winning over "a".
    struct Row {
        const char* what;
        std::string script;
        bool ok;
        std::string type, body, secondary;
    } rows[] = {
        {"no fields", ord_head + "68", false, "", "", ""},
        {"type only", ord_head + "510a746578742f706c61696e68", true, "text/plain", "", ""},
        {"ends before OP_ENDIF", ord_head + "510a746578742f706c61696e", false, "", "", ""},
        {"direct push as a tag", ord_head + "010151016168", false, "", "", ""},
        {"other opcode as a tag", ord_head + "6a016168", false, "", "", ""},
        {"five bytes", "0063036f72", false, "", "", ""},
        {"marker is not ord", "0063036f726551016168", false, "", "", ""},
        {"no OP_IF", "0061036f726451016168", false, "", "", ""},
        {"fields 2-4, 6-16 skipped, second type kept",
         ord_head + "51016152016253016354016456016557016658016759016a5a016b5b016c5c016d5d016e5e016f5f0170600171"
                    "5101625503" + "6e616d" + "00026869" + "68",
         true, "b", "hi", "nam"},
        {"second body replaces the first", ord_head + "510161" + "000178" + "00026869" + "68", true, "a", "hi", ""},
        {"empty type field", ord_head + "5100" + "00026869" + "68", false, "", "hi", ""},
        {"truncated field push", ord_head + "5105616263", false, "", "", ""},
        {"field push missing", ord_head + "51", false, "", "", ""},
    };
    for (const Row& r : rows) {
        const Bytes script = hex(r.script);
        size_t pos = 0;
        // The outputs start with old text, so a value that the parser forgot to set would show up
        // in the comparisons.
        std::string type = "stale", secondary = "stale";
        Bytes body = text_bytes("stale");
        EXPECT_EQ(parse_inscription_envelope(script, pos, type, &body, &secondary), r.ok) << r.what;
        if (r.ok) {
            // Success means that the position has moved past OP_ENDIF, which is the last byte of
            // the good scripts in this table.
            EXPECT_EQ(pos, script.size()) << r.what;
        }
        // The envelope with an empty type is refused only after its fields were read, so its body
        // "hi" is already in the output. A caller must go by the return value, not by whether the
        // outputs are filled.
        if (r.ok || r.what == std::string("empty type field")) {
            EXPECT_EQ(type, r.type) << r.what;
            EXPECT_EQ(as_text(body), r.body) << r.what;
            EXPECT_EQ(secondary, r.secondary) << r.what;
        } else {
            EXPECT_EQ(secondary, "") << r.what << ": cleared first";
        }
    }
    // a position past the end is refused, not read
    const Bytes script = hex(ord_head + "510161" + "68");
    // The parser takes the position from its caller, so it has to compare it with the script's
    // size before the first read.
    size_t far = script.size() + 3;
    std::string type;
    EXPECT_FALSE(parse_inscription_envelope(script, far, type));
}

TEST(Envelope, BodyLengthsAgainstTheScriptEnd) {
    // 0x4D with a length that runs one byte past the end, then exactly to it
    const std::string head = ord_head + "510161" + "00";
    // Lengths are little-endian: 4d 03 00 asks for three bytes, "ABC", and leaves 68 to close the
    // envelope.
    Bytes exact = hex(head + "4d0300" + "414243" + "68");
    size_t pos = 0;
    std::string type;
    Bytes body;
    EXPECT_TRUE(parse_inscription_envelope(exact, pos, type, &body));
    EXPECT_EQ(as_text(body), "ABC");
    // Five bytes are asked for where four remain, and the fourth of those is already the OP_ENDIF.
    Bytes over = hex(head + "4d0500" + "41424368");
    pos = 0;
    EXPECT_FALSE(parse_inscription_envelope(over, pos, type, &body));
    // PUSHDATA4 lengths far beyond the script, and a length field cut short
    for (const char* tail : {"4effffffff414243", "4e00000001", "4eff", "4c", "4d01"}) {
        // The first length is 4294967295, so a bounds check that adds it to the position in 32
        // bits would wrap round and pass. The last three tails lack part of the length field
        // itself: three of its four bytes, its only byte, and one of two.
        Bytes s = hex(head + tail);
        pos = 0;
        EXPECT_FALSE(parse_inscription_envelope(s, pos, type, &body)) << tail;
    }
}

// The end column is the position after the push. 4b is the largest direct push, 75 bytes, and ends
// at 76. 4d 02 01 is 0x0102, or 258 bytes, behind a three-byte header, so it ends at 261. 4c 02
// with one byte left is refused. The number opcodes 51, 4f and 60 carry no bytes and do not count
// as pushes.
TEST(Envelope, ReadPush) {
    struct Row {
        std::string script;
        bool ok;
        size_t data_len, end;
    } rows[] = {
        {"00", true, 0, 1},
        {"03616263", true, 3, 4},
        {"4b" + std::string(150, '7'), true, 75, 76},
        {"4c0201" + std::string(0, '0'), false, 0, 0},
        {"4c020102", true, 2, 4},
        {"4d0201" + std::string(2 * 0x0102, 'e'), true, 0x0102, 3 + 0x0102},
        {"4e04000000" + std::string(8, 'f'), true, 4, 9},
        {"4e05000000" + std::string(8, 'f'), false, 0, 0},
        {"4effffffff00", false, 0, 0},
        {"4e010000", false, 0, 0},
        {"51", false, 0, 0},
        {"4f", false, 0, 0},
        {"60", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Row& r : rows) {
        const Bytes script = hex(r.script);
        size_t pos = 0;
        Bytes data = text_bytes("stale");
        EXPECT_EQ(read_push(script, pos, data), r.ok) << r.script.substr(0, 12);
        if (r.ok) {
            EXPECT_EQ(data.size(), r.data_len);
            EXPECT_EQ(pos, r.end);
        } else {
            EXPECT_TRUE(data.empty()) << "cleared first";
        }
    }
}

TEST(Envelope, LocationRules) {
    // A complete envelope with the type "a" and the body "x". The rows vary what stands before and
    // after it, so a refusal comes from the place and not from the envelope.
    const std::string env = ord_head + "510161000178" + "68";
    // A lock has to stand directly before or directly after the envelope. The cut lock keeps 48
    // hex digits, 24 bytes, one short of a full one. The cosigner lock shares those first 24 bytes
    // and differs in the last, ad for ac, so comparing just the start would accept it.
    struct Row {
        const char* what;
        std::string script;
        bool found;
    } rows[] = {
        {"lock, then the envelope", lock + env, true},
        {"envelope, then the lock", env + lock, true},
        {"envelope, lock, then MAP data", env + lock + "6a0353455403617070", true},
        {"envelope with nothing after it", env, false},
        {"envelope, then a lock cut short", env + lock.substr(0, 48), false},
        {"envelope, then a cosigner lock", env + "76a914" + std::string(40, 'b') + "88ad21" + std::string(66, 'c') + "ac", false},
        {"the bare lock (25 bytes)", lock, false},
        {"lock, then something else", lock + "6a0101", false},
    };
    for (const Row& r : rows) {
        InscriptionEnvelope out;
        out.body = text_bytes("stale");
        EXPECT_EQ(locate_inscription_envelope(hex(r.script), out), r.found) << r.what;
        if (r.found) {
            EXPECT_EQ(as_text(out.body), "x") << r.what;
        }
    }
}

// The index is read as a leading number: "12abc" gives 12, and a space or plus sign before the
// digits is allowed. A bare txid means output 0. The largest int32 value, 2147483647, is accepted
// and one more is refused, not wrapped.
TEST(OutpointTexts, ParseOutpoint) {
    const std::string t(64, 'a');
    const std::string mixed = "A1b2" + std::string(60, 'C');
    struct Row {
        std::string text;
        bool ok;
        int32_t vout;
    } rows[] = {
        {t, true, 0},
        {mixed, true, 0},
        {t + "_12", true, 12},
        {t + "_0", true, 0},
        {t + "_", false, 0},
        {t + ":1", false, 0},
        {t + "_-1", false, 0},
        {t + "_2147483647", true, 2147483647},
        {t + "_2147483648", false, 0},
        {t + "_99999999999999999999", false, 0},
        {t + "_12abc", true, 12},
        {t + "_ 7", true, 7},
        {t + "_+7", true, 7},
        {t + "_x", false, 0},
        {std::string(63, 'a') + "g", false, 0},
        {std::string(63, 'a') + "g_1", false, 0},
        {t.substr(0, 63), false, 0},
        {"", false, 0},
    };
    for (const Row& r : rows) {
        std::string txid = "stale";
        // Starts at a value that no row expects, so a refusal has to set the index to 0 and clear
        // the txid, not leave them as they were.
        int32_t vout = -5;
        EXPECT_EQ(parse_outpoint(r.text, txid, vout), r.ok) << r.text;
        EXPECT_EQ(vout, r.vout) << r.text;
        EXPECT_EQ(txid, r.ok ? r.text.substr(0, 64) : "") << r.text << ": taken as written";
    }
}

TEST(Envelope, EveryCutOfThePublicTransactions) {
    // under the sanitizer build a read past a buffer fails this test
    for (const auto& row : read_test_json("ordinals/inscription_txs.json")) {
        const Bytes raw = hex(row["hex"].get<std::string>());
        for (size_t cut = 0; cut < raw.size(); ++cut) {
            // A copy of exactly the cut length, because a view into the full buffer would let a
            // read past the cut land on valid bytes and go unseen.
            const Bytes part(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(cut));
            uint64_t value = 0;
            Bytes script;
            // The results are dropped on purpose: what counts is that the reader stays inside the
            // buffer, whichever output it looks for.
            for (int32_t n = 0; n < 3; ++n) raw_tx_output_script(part, n, value, script);
        }
        const Bytes script = mainnet_output_script(row["name"], 0);
        InscriptionEnvelope whole;
        const bool found = locate_inscription_envelope(script, whole);
        for (size_t cut = 0; cut < script.size(); ++cut) {
            const Bytes part(script.begin(), script.begin() + static_cast<std::ptrdiff_t>(cut));
            InscriptionEnvelope env;
            const bool part_found = locate_inscription_envelope(part, env);
            // a cut script may still hold the whole envelope (when the lock came first), never more
            if (part_found) {
                // Cutting must not turn a refused script into an accepted one, for example by
                // dropping the part of the cosigner lock that got it refused.
                EXPECT_TRUE(found) << row["name"] << " " << cut;
                EXPECT_EQ(env.body, whole.body) << row["name"] << " " << cut;
            }
        }
    }
}
