/*
 * Checks how a Letter is turned into JSON and read back. Most tests fill a letter or a JSON
 * object, pass it through letter_to_json and letter_from_json, and compare what comes out with the
 * start values or with the first letter. Reading has two modes: without a ReadFaults a wrong type
 * throws, with one it is counted and reading goes on. The last test covers the number taken from a
 * uid.
 */
#include "core/json_read.h"
#include "core/letter.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

// Compares the JSON of both letters, so a difference in a field that is not saved, such as ticked,
// goes unnoticed here.
bool same_saved_fields(const Letter& a, const Letter& b) {
    return letter_to_json(a) == letter_to_json(b);
}

}  // namespace

TEST(LetterJson, EmptyObjectGivesTheStartValues) {
    Letter l = letter_from_json(json::object());
    EXPECT_TRUE(l.unread);
    EXPECT_TRUE(same_saved_fields(l, init_letter()));
    // unread starts as true, so a stored false shows that the key is really read.
    Letter read = letter_from_json(json{{"unread", false}});
    EXPECT_FALSE(read.unread);
}

TEST(LetterJson, WrongTypeThrowsStrictAndIsCountedTolerant) {
    const json bad = {{"unread", 1}, {"subject", "kept"}, {"held", "yes"}};
    EXPECT_THROW(letter_from_json(bad), json::type_error);
    ReadFaults faults;
    Letter l = letter_from_json(bad, &faults);
    // Neither 1 nor "yes" is taken for a bool; subject is a proper string and is not counted.
    EXPECT_EQ(faults.count, 2);
    EXPECT_EQ(faults.first, "held");  // keys are read in field order
    EXPECT_TRUE(l.unread) << "a bad value keeps the start value";
    EXPECT_FALSE(l.held);
    EXPECT_EQ(l.subject, "kept");
    EXPECT_THROW(letter_from_json(json::array()), json::type_error);
}

TEST(LetterJson, EveryFieldRoundTripsAndTheUnsavedOnesDoNot) {
    Letter l;
    l.uid = "42";
    l.message_id = "<m@x>";
    l.from = "Ann <ann@x.org>";
    l.home = "ann@pay";
    l.to = "me@x.org";
    l.subject = "Grüße";
    l.date = "Sun, 27 Dec 2026 10:00:00 +0000";
    l.in_reply = "<r@x>";
    l.references = "<a@x> <b@x>";
    l.auto_submitted = "no";
    l.list_unsub = "<mailto:u@x>";
    l.precedence = "bulk";
    l.auth = "dmarc=pass";
    l.body = "<p>hi</p>";
    l.held = l.replied = l.outgoing = l.trashed = l.sent_copy = l.released = l.pinned = true;
    l.flagged = l.favourite = l.high_pri = l.archived = l.cal_asked = true;
    l.unread = false;
    l.ticked = l.body_fetched = l.attachments_known = true;
    l.attachments.push_back(Attachment{"2", "a.pdf", "application/pdf", "base64", 10});
    l.folder = "skrit";
    l.shelf = "s1";
    l.cal_date = "2027-01-02";
    l.cal_sub = "Meet";
    l.owner = "me@x.org";
    l.invoice = "1Addr";
    l.invoice_index = 4000000000u;
    l.paid = "aa";
    l.pay_tx = "bb";
    l.pay_sats = -7;
    l.pay_real = 1234;
    l.ask = 9000000000LL;
    l.signer = "02ab";
    l.sig = "3044";
    const json j = letter_to_json(l);
    EXPECT_EQ(j.size(), 41u) << "every saved field, and nothing else";
    EXPECT_TRUE(j["invoice_index"].is_number_unsigned());
    // Going through text makes the parser choose the number types again, as it would for a file.
    Letter back = letter_from_json(json::parse(j.dump()));
    EXPECT_TRUE(same_saved_fields(back, l));
    EXPECT_EQ(back.invoice_index, 4000000000u);
    EXPECT_EQ(back.ask, 9000000000LL);
    EXPECT_FALSE(back.ticked);
    EXPECT_FALSE(back.body_fetched);
    EXPECT_FALSE(back.attachments_known);
    EXPECT_TRUE(back.attachments.empty());
}

TEST(LetterJson, PayRealNotFoundIsStoredAsNotLookedUp) {
    Letter l;
    l.pay_real = -1;
    EXPECT_EQ(letter_to_json(l)["pay_real"], 0);
    EXPECT_EQ(letter_from_json(letter_to_json(l)).pay_real, 0);
}

TEST(LetterJson, LongOrInvalidBodyIsCutOnACharacterBoundary) {
    Letter l;
    // The text is cut at 200000 bytes. The two-byte character fills bytes 200000 and 200001, so
    // keeping its first half would leave invalid UTF-8.
    l.body = std::string(199999, 'a') + "\xC3\xA9" + std::string(100000, 'b');
    std::string saved = letter_to_json(l)["body"];
    EXPECT_EQ(saved.size(), 199999u) << "the two-byte character across the limit is left out whole";
    l.body = "caf\xE9";  // Latin-1, not UTF-8
    saved = letter_to_json(l)["body"].get<std::string>();
    EXPECT_EQ(saved, "caf\xC3\xA9");
}

// The value past UINT64_MAX gives 0; it neither wraps nor stops at the largest number.
TEST(LetterJson, UidNumberReadsLeadingDigits) {
    struct Case {
        const char* uid;
        uint64_t n;
    } cases[] = {{"", 0}, {"x12", 0}, {"12", 12}, {"12abc", 12}, {"18446744073709551615", UINT64_MAX},
                 {"18446744073709551616", 0}, {"007", 7}};
    for (const Case& c : cases) EXPECT_EQ(letter_uid_number(c.uid), c.n) << c.uid;
}
