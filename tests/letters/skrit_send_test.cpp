// Sending Skrit letters without the network: recipient lists, the send action's checks, the toll
// question, and what a result that went out only in part leaves behind.
#include "letters/skrit_send.h"

#include "core/app_state.h"

#include <gtest/gtest.h>

namespace {

// Builds a job as it stands after the lookup. recipients and resolved run in parallel, the entry
// at one index describing the name at the same index, so both must grow together. sats is the toll
// attached to each letter, not the total.
SkritSendJob looked_up(std::vector<std::pair<std::string, int64_t>> recipients, int64_t sats) {
    SkritSendJob job;
    for (auto& [who, min] : recipients) {
        job.recipients.push_back(who);
        SkritRecipient r;
        r.skrit_min = min;
        job.resolved.push_back(r);
    }
    job.sats = sats;
    return job;
}

}  // namespace

TEST(SkritSend, RecipientLists) {
    EXPECT_EQ(split_addresses(" ann@h.test, Bo@h.test;\r\n\tann@H.TEST ;; cy dee@h.test\n"),
              (std::vector<std::string>{"ann@h.test", "Bo@h.test", "cy dee@h.test"}));
    EXPECT_TRUE(split_addresses(" ,;\r\n").empty());
    std::string piece = "  x@y  ";
    std::vector<std::string> list;
    add_recipient(piece, list);
    // The piece is emptied once it has been taken, so a caller can go on collecting the next one
    // in the same string.
    EXPECT_EQ(piece, "");
    EXPECT_EQ(list, std::vector<std::string>{"x@y"});
}

// One unit is counted for each character of up to three UTF-8 bytes and two for a four-byte one,
// as UTF-16 needs a surrogate pair there. Limits given in characters therefore do not depend on
// how many bytes a letter takes.
TEST(SkritSend, LengthsCountUtf16Units) {
    EXPECT_EQ(utf16_units(""), 0u);
    EXPECT_EQ(utf16_units("ab"), 2u);
    EXPECT_EQ(utf16_units("\xc3\xa9"), 1u);              // é
    EXPECT_EQ(utf16_units("\xe2\x82\xac"), 1u);          // €
    EXPECT_EQ(utf16_units("\xf0\x9f\x98\x80"), 2u);      // a surrogate pair
    EXPECT_EQ(utf16_units("\x80\x80"), 0u + 0u);         // stray continuation bytes add nothing
}

TEST(SkritSend, TheSendActionsChecks) {
    struct Case {
        std::string to, cc, subject, body, date, ordinal;
        std::string status;
    };
    // Exactly at the limits; a case that must fail adds one character, or a calendar date, whose
    // block is added to the letter.
    const std::string s120(120, 's'), b20000(20000, 'b');
    // 2026-02-30 has the right shape but is no real day, so the date is checked against the
    // calendar. In the last row To and Cc name the same person, who counts once. That row must
    // stop at the wallet check, which relies on no wallet being connected here.
    const std::vector<Case> cases = {
        {"a@h", "", s120 + "s", "", "", "", "The subject is longer than 120 characters."},
        {"a@h", "", "", b20000 + "b", "", "", "The letter is longer than 20,000 characters."},
        {"a@h", "", "", "", "2026-02-30", "", "The calendar date is year-month-day."},
        // the calendar block counts too
        {"a@h", "", "", b20000, "2026-02-03", "", "The letter is longer than 20,000 characters."},
        {" ,; ", "", "", "", "", "", "The letter needs a paymail."},
        {"a@h", "bob; c@h", "", "", "", "", "bob is not a paymail."},
        {"a@h", "c@h", "", "", "", "1x_0", "An ordinal can only go with one letter."},
        // the longest subject and letter pass every check the wallet does not make
        {"a@h", "a@h", s120, b20000, "", "", "Connect Vorn first."},
    };
    for (const Case& c : cases) {
        SkritSendRequest r;
        r.to = c.to;
        r.cc = c.cc;
        r.subject = c.subject;
        r.body = c.body;
        r.calendar_date = c.date;
        r.ordinal = c.ordinal;
        std::string status;
        EXPECT_EQ(make_skrit_send_job(r, status), nullptr);
        EXPECT_EQ(status, c.status) << c.to << " " << c.subject.size() << " " << c.body.size();
        // The action has to give the same status as the job builder and start nothing, so each
        // refusal comes before any sending begins.
        SkritSendStart start = begin_skrit_send(r);
        EXPECT_FALSE(start.started);
        EXPECT_EQ(start.status, c.status);
    }
}

TEST(SkritSend, TheTollQuestionStatesWhatIsPaid) {
    struct Case {
        SkritSendJob job;
        std::string refusal, question;
    };
    // Built apart from the table because the ordinal is set after the lookup; it adds a second
    // line to the question and leaves the toll as it is.
    SkritSendJob with_ordinal = looked_up({{"ann@h", 100}}, 100);
    with_ordinal.ordinal = "ab_0";
    // Each minimum is compared with the toll per letter, so 300 sats do not satisfy a minimum of
    // 500 even though two letters carry 600 together. A toll equal to the minimum is enough. In
    // each row just one of the two texts is filled: a refusal leaves no question to ask.
    const std::vector<Case> cases = {
        {looked_up({{"ann@h", 100}}, 250), "", "This sends 250 sats. Their minimum is 100."},
        {looked_up({{"ann@h", 100}}, 100), "", "Minimum for them to receive this is 100 sats."},
        {looked_up({{"ann@h", 0}}, 0), "", "Minimum for them to receive this is 0 sats."},
        // a toll below a minimum is refused before anything is asked, also when none is attached
        {looked_up({{"ann@h", 100}}, 99), "ann@h asks 100 sats. Not enough are attached.", ""},
        {looked_up({{"ann@h", 100}}, 0), "ann@h asks 100 sats. Not enough are attached.", ""},
        {looked_up({{"ann@h", 10}, {"bo@h", 500}}, 300), "bo@h asks 500 sats. Not enough are attached.", ""},
        {looked_up({{"ann@h", 10}, {"bo@h", 300}}, 300), "",
         "Each person gets their own letter.\r\nann@h    300 sats\r\nbo@h    300 sats\r\nTolls together 600 sats."},
        {with_ordinal, "", "Minimum for them to receive this is 100 sats.\r\nThe ordinal goes in this same payment."},
    };
    for (const Case& c : cases) {
        SkritTollQuestion q = skrit_toll_question(c.job);
        EXPECT_EQ(q.refusal, c.refusal);
        EXPECT_EQ(q.question, c.question);
    }
}

TEST(SkritSend, ResultsAreStoredOnceAndSayWhoGotThem) {
    Letter stored = init_letter();
    stored.folder = "skrit";
    stored.message_id = std::string(64, 'a');
    skrit_letters = {stored};
    // Two copies made from the same character have the same message id, which is how the second
    // arrival of a letter is recognised.
    auto copy = [](char c) {
        Letter l = init_letter();
        l.folder = "skrit";
        l.message_id = std::string(64, c);
        return l;
    };
    bool saved = false, close = false;
    // One of the two letters is already in the list, yet the status counts the people reached and
    // not the letters added, hence "Sent to 2."
    auto* two = new SkritSendResult{{copy('a'), copy('b')}, {"ann@h", "bo@h"}, "", "k"};
    EXPECT_EQ(apply_skrit_send_result(two, saved, close), "Sent to 2.");
    EXPECT_TRUE(saved && close);
    EXPECT_EQ(skrit_letters.size(), 2u);  // the copy of a letter already held is not added twice

    // Nobody was reached, so the error becomes the status. Both flags are still true from the
    // first result and have to be set back, or the draft would be closed for a letter that never
    // went out.
    auto* none = new SkritSendResult{{}, {}, "ann@h: Could not seal the letter.", "k"};
    EXPECT_EQ(apply_skrit_send_result(none, saved, close), "ann@h: Could not seal the letter.");
    EXPECT_FALSE(saved || close);
    // A null result is accepted and gives an empty status.
    EXPECT_EQ(apply_skrit_send_result(nullptr, saved, close), "");
}
