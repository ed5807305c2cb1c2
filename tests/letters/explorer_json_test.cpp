// The explorer answer parsers on recorded explorer shapes, hand-made hostile answers, and every cut
// and byte flip of the recorded answers (the sanitizer build runs them too).
#include "letters/explorer_json.h"

#include "letters_test_support.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <limits>

using nlohmann::json;

namespace {

// The recorded answers are built around these two addresses: tx_toll_payment.json pays kToll 1005
// sats out of an input that belongs to kOther. Changing either constant without the recordings
// breaks the sums expected below.
const std::string kToll = "18p3G8gQ3oKy4U9EqnWs7UZswdqAMhE3r8";
const std::string kOther = "1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2";

// Starts from a copy of the amount member, so a caller chooses between "satoshis" and "value", and
// then adds the script addresses. A braced argument such as {kToll} arrives as a JSON array of one
// string.
json output(const json& value_member, const json& addresses) {
    json o = value_member;
    o["scriptPubKey"] = {{"addresses", addresses}};
    return o;
}

}  // namespace

TEST(ExplorerJson, OutputValues) {
    // "value" counts whole coins of 100,000,000 satoshis, so 0.00012345 gives 12345 and 0.000007
    // gives 700. An amount that is negative, missing, of the wrong type or too large gives 0, so a
    // caller can add results up without checking them. 2.5 must give 3, where rounding half to
    // even would give 2. 21,000,000 coins, or 2.1e15 satoshis, must still be accepted.
    struct Row {
        const char* what;
        json out;
        int64_t sats;
    } rows[] = {
        {"value in BSV", {{"value", 0.00012345}}, 12345},
        {"satoshis wins over value", {{"satoshis", 600}, {"value", 1.0}}, 600},
        {"fractional satoshis round half away from zero", {{"satoshis", 2.5}}, 3},
        {"one satoshi in BSV", {{"value", 0.00000001}}, 1},
        {"string satoshis fall back to value", {{"satoshis", "600"}, {"value", 0.000007}}, 700},
        {"string value", {{"value", "0.1"}}, 0},
        {"negative", {{"satoshis", -5000}}, 0},
        {"negative value", {{"value", -0.5}}, 0},
        {"beyond every coin there is", {{"value", 1e300}}, 0},
        {"21 million BSV", {{"value", 21000000}}, 2100000000000000},
        {"big unsigned satoshis", {{"satoshis", 18446744073709551615ull}}, 0},
        {"no amount", {{"n", 0}}, 0},
        {"not an object", json::array({1, 2}), 0},
    };
    // The row's description goes into the failure message, and EXPECT rather than ASSERT lets the
    // later rows run after a failure.
    for (const Row& r : rows) EXPECT_EQ(vout_sats(r.out), r.sats) << r.what;
}

// The sources are read in a fixed order: the script's "addresses" array, or its single "address"
// when there is no such array, then the output's own "addresses", then "addr". Entries that are no
// strings are skipped, like the 5 between "a" and "b". Repeats must stay, because sats_to_address
// counts an output once for each listing.
TEST(ExplorerJson, OutputAddresses) {
    struct Row {
        const char* what;
        json out;
        std::vector<std::string> listed;
    } rows[] = {
        {"script addresses, own addresses, addr",
         {{"scriptPubKey", {{"addresses", {"a", 5, "b"}}, {"address", "ignored"}}}, {"addresses", {"c"}}, {"addr", "d"}},
         {"a", "b", "c", "d"}},
        {"script address when there is no array", {{"scriptPubKey", {{"address", "a"}, {"addresses", "x"}}}}, {"a"}},
        {"repeats kept", {{"scriptPubKey", {{"addresses", {"a", "a"}}}}, {"addr", "a"}}, {"a", "a", "a"}},
        {"script that is no object", {{"scriptPubKey", "a"}, {"addr", 7}}, {}},
        {"not an object", "a", {}},
    };
    for (const Row& r : rows) {
        // The list starts with one entry to prove that vout_addresses appends and leaves alone
        // what the caller already has.
        std::vector<std::string> listed{"before"};
        vout_addresses(r.out, listed);
        std::vector<std::string> want{"before"};
        want.insert(want.end(), r.listed.begin(), r.listed.end());
        EXPECT_EQ(listed, want) << r.what;
    }
    // The comparison is exact, including case, since Base58 addresses that differ only in case are
    // different addresses.
    EXPECT_TRUE(contains_string({"x", "y"}, "y"));
    EXPECT_FALSE(contains_string({"x", "Y"}, "y"));
}

TEST(ExplorerJson, HistoryAnswers) {
    std::vector<std::string> ids;
    ASSERT_TRUE(read_history_answer(read_test_file("letters/history_unconfirmed.json"), ids));
    // the 63-character entry is dropped; "txid" serves where there is no "tx_hash"
    EXPECT_EQ(ids, (std::vector<std::string>{test_txid("u1"), test_txid("u2"), test_txid("u4")}));
    // Emptied between the two reads, so the second expectation holds only what the confirmed
    // answer lists.
    ids.clear();
    ASSERT_TRUE(read_history_answer(read_test_file("letters/history_confirmed.json"), ids));
    // The ids keep the order of the answer. Turning them round to put the last first is left to
    // woc_address_history.
    EXPECT_EQ(ids, (std::vector<std::string>{test_txid("c1"), test_txid("c2"), test_txid("u2")}));

    struct Row {
        const char* what;
        std::string text;
        // True with no ids means that the explorer answered and there is no history. False means
        // that the text was no history answer at all, which callers must not take for an empty
        // history.
        bool read;
        std::vector<std::string> ids;
    } rows[] = {
        {"tx_hash wins over txid", json::array({{{"tx_hash", test_txid("a")}, {"txid", test_txid("b")}}}).dump(), true, {test_txid("a")}},
        {"tx_hash that is no string", json::array({{{"tx_hash", 5}, {"txid", test_txid("b")}}}).dump(), true, {test_txid("b")}},
        {"64 characters that are no hex", json::array({{{"tx_hash", std::string(60, 'a') + "/../"}}}).dump(), true, {}},
        {"empty list", "[]", true, {}},
        {"result that is no list", R"({"result": {"tx_hash": "x"}})", false, {}},
        {"error object", R"({"error": "address not found"})", false, {}},
        {"empty body", "", false, {}},
        {"not JSON", "<html>502 Bad Gateway</html>", false, {}},
        {"a string", R"("[]")", false, {}},
        {"entries that are no objects", json::array({test_txid("a"), 5, nullptr}).dump(), true, {}},
    };
    // The row with 60 letters and "/../" is exactly 64 characters long, so a length check alone
    // would let a path into the ids. The row holding a quoted "[]" is valid JSON whose value is a
    // string, and it must not be parsed a second time.
    for (const Row& r : rows) {
        std::vector<std::string> got;
        EXPECT_EQ(read_history_answer(r.text, got), r.read) << r.what;
        EXPECT_EQ(got, r.ids) << r.what;
    }
}

TEST(ExplorerJson, TransactionAnswers) {
    // No correct answer gives -1, so a read that leaves the amount unwritten shows up.
    int64_t sats = -1;
    bool found = false;
    ASSERT_TRUE(read_tx_answer(read_test_file("letters/tx_toll_payment.json"), kToll, sats, found));
    EXPECT_TRUE(found);
    EXPECT_EQ(sats, 1005);
    ASSERT_TRUE(read_tx_answer(read_test_file("letters/tx_toll_payment.json"), kOther, sats, found));
    EXPECT_EQ(sats, 0);  // the funding input came from that address
    // an input whose prevOut is the toll address: a spend, not a payment, despite its 5000 output
    ASSERT_TRUE(read_tx_answer(read_test_file("letters/tx_spends_toll.json"), kToll, sats, found));
    EXPECT_TRUE(found);
    EXPECT_EQ(sats, 0);
    ASSERT_TRUE(read_tx_answer(read_test_file("letters/tx_spends_toll.json"), kOther, sats, found));
    // The same transaction counts as a payment for kOther, so the spend rule depends on the
    // address asked about and does not discard the whole transaction.
    EXPECT_EQ(sats, 400);

    // An output of 700 listing the toll address under both the script and "addr" gives 2 x 700 =
    // 1400. Outputs of 900 and -900 give 900, because vout_sats turns the negative one into 0
    // before the sum.
    struct Row {
        const char* what;
        std::string text;
        bool read;
        int64_t sats;
    } rows[] = {
        {"an output listing the address twice counts twice",
         json{{"vout", {{{"satoshis", 700}, {"scriptPubKey", {{"addresses", {kToll}}}}, {"addr", kToll}}}}}.dump(), true, 1400},
        {"an output without addresses counts for none", json{{"vout", {{{"satoshis", 600}}}}}.dump(), true, 0},
        {"negative outputs do not take away", json{{"vout", {output({{"satoshis", 900}}, {kToll}), output({{"satoshis", -900}}, {kToll})}}}.dump(), true, 900},
        {"vin that is no list", json{{"vin", "x"}, {"vout", {output({{"satoshis", 5}}, {kToll})}}}.dump(), true, 5},
        {"no vout", R"({"txid": "x"})", false, 0},
        {"vout that is no list", R"({"vout": {}})", false, 0},
        {"an array", "[]", false, 0},
        {"not JSON", "Not Found", false, 0},
        {"empty", "", false, 0},
    };
    for (const Row& r : rows) {
        // Both results start at values a failed read must overwrite: sats has to become 0 and
        // found has to become false, even when the text is not JSON.
        sats = -1;
        found = true;
        EXPECT_EQ(read_tx_answer(r.text, kToll, sats, found), r.read) << r.what;
        EXPECT_EQ(found, r.read) << r.what;
        EXPECT_EQ(sats, r.sats) << r.what;
    }
}

TEST(ExplorerJson, HugeOutputSumsStopAtTheLimit) {
    json tx = {{"vout", json::array()}};
    // 5000 outputs of 2.1e15 satoshis make 1.05e19, above the int64_t limit of about 9.22e18. The
    // sum would pass it at output 4393, and signed overflow is undefined, so the addition has to
    // stop at the maximum.
    for (int i = 0; i < 5000; ++i) tx["vout"].push_back(output({{"value", 21000000}}, {kToll}));
    EXPECT_EQ(sats_to_address(tx, kToll), std::numeric_limits<int64_t>::max());
}

// "Absent" needs a clear statement: status 404, or JSON that is no object with a transaction
// member. Silence, a server error page, plain text and an empty body prove nothing, so they count
// as existing. A 404 decides before the body is looked at.
TEST(ExplorerJson, TransactionExistence) {
    struct Row {
        const char* what;
        bool answered;
        long status;
        std::string text;
        bool exists;
    } rows[] = {
        {"no answer at all", false, 0, "", true},
        {"404 with a text", true, 404, "Not Found", false},
        {"404 with an empty body", true, 404, "", false},
        {"404 even with JSON", true, 404, R"({"txid": "x"})", false},
        {"transaction", true, 200, read_test_file("letters/tx_toll_payment.json"), true},
        {"hash only", true, 200, R"({"hash": "x"})", true},
        {"vout only", true, 200, R"({"vout": []})", true},
        {"plain text", true, 200, "unknown", true},
        {"error page", true, 502, "<html>Bad Gateway</html>", true},
        {"empty body", true, 200, "", true},
        {"error object", true, 200, R"({"error": "unknown"})", false},
        {"array", true, 200, "[]", false},
        {"string", true, 200, R"("x")", false},
        {"number", true, 200, "5", false},
    };
    for (const Row& r : rows) EXPECT_EQ(tx_exists_answer(r.answered, r.status, r.text), r.exists) << r.what;
}

TEST(ExplorerJson, ScriptHexAndOpReturnData) {
    // Spaces are skipped and decoding ends at the first pair that is not hex, so the 0c after zz
    // is lost. A single digit left at the end, as in "abc", is dropped.
    EXPECT_EQ(script_hex_to_bytes("0a 0bzz0c"), std::string("\x0a\x0b"));
    EXPECT_EQ(script_hex_to_bytes("6A4c"), std::string("\x6a\x4c"));
    EXPECT_EQ(script_hex_to_bytes("abc"), std::string("\xab"));
    EXPECT_EQ(script_hex_to_bytes(" "), "");

    // The scripts are JSON values rather than strings, so a row can also put a number where the
    // hex text belongs.
    auto tx_of = [](const std::vector<json>& scripts) {
        json tx = {{"vout", json::array()}};
        for (const json& s : scripts) tx["vout"].push_back({{"scriptPubKey", {{"hex", s}}}});
        return tx;
    };
    struct Row {
        const char* what;
        std::vector<json> scripts;
        // Filled from a C string, so an expected payload written this way cannot contain a zero
        // byte.
        std::string data;
    } rows[] = {
        {"OP_FALSE OP_RETURN push", {"006a050102030405"}, "\x01\x02\x03\x04\x05"},
        {"push past the end", {"6a4c0301"}, ""},
        {"stops at another opcode", {"6a03aabbcc51dd"}, "\xaa\xbb\xcc"},
        {"PUSHDATA2 and an empty push", {"6a004d0200eeff"}, "\xee\xff"},
        {"PUSHDATA4 length past the end", {"6a4effffffff00"}, ""},
        {"PUSHDATA1 without its length", {"6a0161" "4c"}, "a"},
        {"lone OP_FALSE", {"00"}, ""},
        {"first output with data wins", {"76a914", 5, "6a", "6a0178", "6a0179"}, "x"},
        {"not OP_RETURN", {"0051"}, ""},
    };
    // In 6a004d0200eeff the 00 pushes nothing, and 4d reads the little-endian length 0200 as 2,
    // which takes ee ff. 6a4effffffff00 claims 4294967295 bytes with one left, so the length must
    // be compared with the remainder without wrapping. What was pushed before a broken push is
    // kept, as "a" is in 6a01614c. A bare 6a has no data, so the search goes on to the next
    // output.
    for (const Row& r : rows) EXPECT_EQ(op_return_payload(tx_of(r.scripts)), r.data) << r.what;
    EXPECT_EQ(op_return_payload(json::parse(read_test_file("letters/tx_toll_payment.json"))), "hello");
    EXPECT_EQ(op_return_payload(json{{"vout", "6a0178"}}), "");
    EXPECT_EQ(op_return_payload(json::array()), "");
}

TEST(ExplorerJson, PaidAmountCountsOnlyTheTollAddress) {
    json tx = {{"vout", {output({{"satoshis", 1005}}, {kOther}), output({{"satoshis", 500}}, {kToll}),
                         output({{"satoshis", 500}}, {kToll})}}};
    // the exact amount paid elsewhere is no toll; the two halves to the toll address are
    EXPECT_EQ(paid_amount(tx, 1005, kToll), 1000);
    // One output matches the wanted amount exactly, so that amount is the result.
    EXPECT_EQ(paid_amount(tx, 1005, kOther), 1005);
    EXPECT_EQ(paid_amount(tx, 0, kToll), 1000);
    // An empty address matches no output, so a missing toll address never makes a transaction look
    // paid.
    EXPECT_EQ(paid_amount(tx, 1005, ""), 0);
    json exact = {{"vout", {output({{"satoshis", 1005}}, {kToll}), output({{"satoshis", 40}}, {kToll})}}};
    // An exact output of 1005 gives 1005 and the further 40 is left out. When 2000 is wanted no
    // output matches, so the result is the sum, 1005 + 40 = 1045.
    EXPECT_EQ(paid_amount(exact, 1005, kToll), 1005);
    EXPECT_EQ(paid_amount(exact, 2000, kToll), 1045);
    EXPECT_EQ(paid_amount(json::parse(read_test_file("letters/tx_toll_payment.json")), 1005, kToll), 1005);
    EXPECT_EQ(paid_amount(json{{"vout", 5}}, 1005, kToll), 0);
}

// Every prefix of each recorded answer and every single-byte change of it: the parsers never
// crash, and a cut answer is read as far as it is whole JSON (mostly not at all).
TEST(ExplorerJson, CutAndFlippedAnswersNeverCrash) {
    for (const char* name : {"letters/history_unconfirmed.json", "letters/history_confirmed.json",
                             "letters/tx_toll_payment.json", "letters/tx_spends_toll.json"}) {
        const std::string text = read_test_file(name);
        // With an empty recording both loops below would run zero times and the test would pass
        // without probing anything.
        ASSERT_FALSE(text.empty()) << name;
        auto probe = [&](const std::string& t) {
            std::vector<std::string> ids;
            int64_t sats = 0;
            bool found = false;
            read_history_answer(t, ids);
            // Damaged text may still be readable, but an id that gets through must have its full
            // length, because it later becomes part of a request path.
            for (const std::string& id : ids) EXPECT_EQ(id.size(), 64u);
            if (read_tx_answer(t, kToll, sats, found)) {
                EXPECT_GE(sats, 0);
            }
            tx_exists_answer(true, 200, t);
            // With exceptions turned off, unreadable text gives a discarded value instead of a
            // throw. The two calls below must cope with that value too.
            json j = json::parse(t, nullptr, false);
            EXPECT_GE(paid_amount(j, 1005, kToll), 0);
            op_return_payload(j);
        };
        // Starts at length 0, so the empty text is probed as well.
        for (size_t n = 0; n < text.size(); ++n) probe(text.substr(0, n));
        for (size_t i = 0; i < text.size(); i += 3) {
            // The characters are chosen to hurt: a zero byte, a quote that opens or ends a string
            // early, a minus sign and a digit that alter numbers, and brackets that upset the
            // nesting. Every third position is tried.
            for (char c : {'\0', '"', '-', '9', '{', ']'}) {
                std::string t = text;
                t[i] = c;
                probe(t);
            }
        }
    }
}
