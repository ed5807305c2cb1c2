/*
 * Tests plan_write_send, which turns the window's fields into a refusal text, an e-mail job or a
 * set of Skrit arguments, without sending anything. An empty refusal means the plan may go ahead,
 * and skrit tells which half of it to read. The pressed button and the current layout together
 * decide the kind: 2206 keeps the layout's kind and 2221 picks the other. Address conversion and
 * the choice between typed and converted text are passed in as functions, so no contacts are
 * needed.
 */
#include "dialogs/write_send.h"

#include <gtest/gtest.h>

namespace {

// Leaves the error untouched, and an empty error means the conversion worked.
std::string no_convert(const std::string& list, bool, std::string&) { return list; }
std::string keep(const std::string&, const std::string& converted) { return converted; }

// The amount is given twice, inside the label and in its own field; an inscription has it empty.
OrdChoice token(const std::string& amount) { return {"aa_0", "Gems  " + amount, "Gems", amount}; }
OrdChoice inscription() { return {"bb_1", "Cat", "Cat", ""}; }

// A letter that passes every check, so each test changes only what it is about.
WriteSendInput letter() {
    WriteSendInput in;
    in.to = "bob@example.org";
    in.subject = "Hi";
    in.body = "Hello";
    return in;
}

WriteSendPlan plan(const WriteSendInput& in, int button = 2206, bool skrit_mode = false, bool busy = false) {
    return plan_write_send(in, button, skrit_mode, busy, no_convert, keep);
}

TEST(WriteSend, RefusalsInTheirOrder) {
    // Rows with two faults fix the order of the checks: an e-mail reports a bad date before bad
    // sats, a Skrit reports sats before the date and a file before either.
    struct Case {
        const char* what;
        std::function<void(WriteSendInput&)> change;
        bool skrit;
        const char* refusal;
    } cases[] = {
        {"e-mail with a bad date", [](WriteSendInput& in) { in.cal_date = "2031-7-4"; }, false,
         "The calendar date is year-month-day."},
        {"date before sats", [](WriteSendInput& in) { in.cal_date = "x", in.sats = "5,000"; }, false,
         "The calendar date is year-month-day."},
        {"pasted thousands", [](WriteSendInput& in) { in.sats = "5,000"; }, false, "Enter the sats in digits only."},
        {"e-mail above 1 BSV", [](WriteSendInput& in) { in.sats = "100000001"; }, false, "That is above 1 BSV."},
        {"zero count", [](WriteSendInput& in) { in.ordinal = token("500"), in.how_many = "000"; }, false,
         "Enter how many to send."},
        {"only CC", [](WriteSendInput& in) { in.to = "", in.cc = "carol@example.org"; }, false,
         "The letter needs an address."},
        {"no at sign", [](WriteSendInput& in) { in.to = "bob"; }, false, "The letter needs an address."},
        {"ordinal to two", [](WriteSendInput& in) { in.to = "a@x.org, b@x.org", in.ordinal = inscription(); }, false,
         "An ordinal can only go with one letter."},
        {"ordinal, same address in To and CC",
         [](WriteSendInput& in) { in.cc = in.to, in.ordinal = inscription(); }, false,
         "An ordinal can only go with one letter."},
        {"Skrit file first", [](WriteSendInput& in) { in.files = {"C:\\a.txt"}, in.sats = "x"; }, true,
         "A Skrit cannot carry a file."},
        {"Skrit above 1 BSV", [](WriteSendInput& in) { in.sats = "100000001"; }, true, "That is above 1 BSV."},
        {"Skrit sats before date", [](WriteSendInput& in) { in.sats = "1e5", in.cal_date = "x"; }, true,
         "Enter the sats in digits only."},
        {"Skrit bad date", [](WriteSendInput& in) { in.cal_date = "2031-02-30"; }, true,
         "The calendar date is year-month-day."},
        {"Skrit ordinal to two", [](WriteSendInput& in) { in.cc = "c@x.org", in.ordinal = token("1"); }, true,
         "An ordinal can only go with one letter."},
    };
    for (const Case& c : cases) {
        // A fresh letter for each row, so one row's change cannot reach the next.
        WriteSendInput in = letter();
        c.change(in);
        WriteSendPlan p = plan(in, 2206, c.skrit);
        EXPECT_EQ(p.refusal, c.refusal) << c.what;
        // A refused plan still says which kind it would have been.
        EXPECT_EQ(p.skrit, c.skrit) << c.what;
    }
    EXPECT_EQ(plan(letter(), 2206, false, true).refusal, "The mailbox is busy. Try again in a moment.");
}

TEST(WriteSend, FillsTheEmailJob) {
    WriteSendInput in = letter();
    in.cc = "carol@example.org";
    in.sats = "0500";
    in.cal_date = "2031-07-04";
    in.cal_sub = "Party";
    in.files = {"C:\\a.txt", "C:\\b.pdf"};
    in.ordinal = token("500");
    in.how_many = "007";
    // The ordinal set above goes with one letter only, so a second address would have the plan
    // refused.
    in.cc.clear();
    WriteSendPlan p = plan(in);
    ASSERT_EQ(p.refusal, "");
    ASSERT_FALSE(p.skrit);
    const SendEmailJob& j = p.email;
    EXPECT_EQ(j.to, "bob@example.org");
    EXPECT_EQ(j.subject, "Hi");
    EXPECT_EQ(j.body, "Hello");
    EXPECT_EQ(j.ordinal, "aa_0");
    // The typed count is passed on as text with its zeros, while the sats are turned into a
    // number: "0500" gives 500.
    EXPECT_EQ(j.ordinal_amount, "007");  // as typed
    EXPECT_EQ(j.ordinal_name, "Gems");
    EXPECT_EQ(j.ordinal_count, "007");
    EXPECT_EQ(j.cal_date, "2031-07-04");
    EXPECT_EQ(j.cal_sub, "Party");
    EXPECT_EQ(j.files, in.files);
    EXPECT_EQ(j.sats, 500);
    EXPECT_FALSE(j.from_skrit);
    EXPECT_TRUE(p.confirm_sats);

    // A single-unit token sends "1" with no typed amount; an inscription sends no count.
    in.ordinal = token("1");
    in.sats.clear();
    p = plan(in);
    EXPECT_EQ(p.email.ordinal_count, "1");
    EXPECT_EQ(p.email.ordinal_amount, "");
    EXPECT_FALSE(p.confirm_sats);
    in.ordinal = inscription();
    p = plan(in);
    EXPECT_EQ(p.email.ordinal_count, "");
    EXPECT_EQ(p.email.ordinal_name, "Cat");

    // 1 BSV exactly passes.
    in.sats = "100000000";
    EXPECT_EQ(plan(in).email.sats, 100000000);
}

TEST(WriteSend, CrossSendConvertsAndPicksTheOtherKind) {
    WriteSendInput in = letter();
    in.to = "Bob <Bob@Example.org>";
    in.cc = "";
    // Records each list and direction that the plan asks to have converted.
    std::vector<std::pair<std::string, bool>> asked;
    ConvertList convert = [&](const std::string& list, bool to_email, std::string& error) {
        asked.push_back({list, to_email});
        if (list == "nobody@nowhere.test") error = "That contact has no paymail.";
        return list.empty() ? std::string() : std::string("bob@house.test");
    };
    // The layout is e-mail, so 2221 makes this a Skrit.
    WriteSendPlan p = plan_write_send(in, 2221, false, false, convert, keep);
    ASSERT_EQ(p.refusal, "");
    EXPECT_TRUE(p.skrit);
    EXPECT_TRUE(p.skrit_args.cross);
    EXPECT_EQ(p.skrit_args.to, "bob@house.test");
    EXPECT_EQ(p.skrit_args.cc, "");
    // Two conversions are asked for although the CC is empty.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_FALSE(asked[0].second);  // to paymails

    in.to = "nobody@nowhere.test";
    p = plan_write_send(in, 2221, false, false, convert, keep);
    // The converter's error text becomes the refusal unchanged.
    EXPECT_EQ(p.refusal, "That contact has no paymail.");

    // From the Skrit layout the cross-send is an e-mail marked as such.
    in.to = "bob@house.test";
    p = plan_write_send(in, 2221, true, false, no_convert, keep);
    EXPECT_FALSE(p.skrit);
    EXPECT_TRUE(p.email.from_skrit);
}

TEST(WriteSend, SkritArguments) {
    WriteSendInput in = letter();
    in.to = "bob@house.test";
    in.sats = "250";
    in.ordinal = token("500");
    in.how_many = "20";
    in.cal_date = "2031-07-04";
    // The prefix shows that the plan takes this function's result, not the plain converted list.
    // An empty typed field passes through unmarked.
    KeepOwn own = [](const std::string& typed, const std::string& converted) {
        return typed.empty() ? converted : "kept:" + converted;
    };
    WriteSendPlan p = plan_write_send(in, 2206, true, false, no_convert, own);
    ASSERT_EQ(p.refusal, "");
    const SkritSendArgs& a = p.skrit_args;
    EXPECT_EQ(a.to, "kept:bob@house.test");
    EXPECT_EQ(a.sats, 250);
    EXPECT_EQ(a.origin, "aa_0");
    // The token has 500 units, so the typed 20 is used for both how_many and count.
    EXPECT_EQ(a.how_many, "20");
    EXPECT_EQ(a.count, "20");
    EXPECT_EQ(a.name, "Gems");
    EXPECT_FALSE(a.cross);
}

}  // namespace
