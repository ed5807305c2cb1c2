/*
 * Checks the logic behind the contact and writing dialogs without opening a window: saving and
 * removing contacts, taking a contact from a letter, joining recipients, listing ord choices, and
 * deciding whether an opener would lose typed text. The contact functions change the vector they
 * are given, so later steps in those tests depend on the earlier ones. The other functions are
 * checked by their return values alone.
 */
#include "dialogs/contact_book.h"
#include "dialogs/ord_choices.h"
#include "dialogs/reply_text.h"

#include <gtest/gtest.h>

namespace {

TEST(ContactBook, AddUpdatesTheContactWithTheSameBareAddress) {
    std::vector<Contact> book = {{"Bob", "Bob@Example.org", "bob@house.test"}};
    std::string status;
    // The bare address inside the angle brackets is compared without regard to case, so this finds
    // Bob's entry and rewrites it; only the field of the chosen kind changes, which is why the
    // paymail survives.
    ASSERT_TRUE(save_contact(book, "  Robert ", " Robert <BOB@example.org>\t", false, status));
    EXPECT_EQ(status, "Email contact saved.");
    ASSERT_EQ(book.size(), 1u);
    EXPECT_EQ(book[0].name, "Robert");
    EXPECT_EQ(book[0].email, "Robert <BOB@example.org>");  // as typed, trimmed
    EXPECT_EQ(book[0].paymail, "bob@house.test");

    // An empty name is accepted, and the true flag sends the address to paymail instead of email.
    ASSERT_TRUE(save_contact(book, "", "carol@house.test", true, status));
    EXPECT_EQ(status, "Skrit contact saved.");
    ASSERT_EQ(book.size(), 2u);
    EXPECT_EQ(book[1].paymail, "carol@house.test");
    EXPECT_EQ(book[1].email, "");

    struct Refusal {
        const char* address;
        bool skrit;
        const char* status;
    } refusals[] = {{"  ", false, "An email is needed."},
                    {"", true, "A paymail is needed."},
                    {"carol", false, "That is not an email."},
                    {"carol", true, "That is not a paymail."}};
    // The name is valid in every row, so only the address can cause the refusal; the size check
    // after the loop shows that a refused save adds nothing.
    for (const Refusal& r : refusals) {
        EXPECT_FALSE(save_contact(book, "X", r.address, r.skrit, status));
        EXPECT_EQ(status, r.status);
    }
    EXPECT_EQ(book.size(), 2u);
}

TEST(ContactBook, RemoveEmptiesTheTabAddressAndDropsAnEmptyContact) {
    std::vector<Contact> book = {{"Bob", "bob@example.org", "bob@house.test"}, {"Carol", "carol@example.org", ""}};
    // The rows are indexes into the book, limited to contacts with an address of that kind; Carol
    // has no paymail, so the Skrit list holds only 0.
    EXPECT_EQ(contact_rows_for(book, false), (std::vector<size_t>{0, 1}));
    EXPECT_EQ(contact_rows_for(book, true), (std::vector<size_t>{0}));
    // Bob still has a paymail, so his entry stays and Carol keeps index 1.
    ASSERT_TRUE(remove_contact_address(book, 0, false));
    ASSERT_EQ(book.size(), 2u);
    EXPECT_EQ(contact_rows_for(book, false), (std::vector<size_t>{1}));
    // With both addresses gone the entry is erased and Carol moves from index 1 to 0; row indexes
    // taken before a removal no longer hold.
    ASSERT_TRUE(remove_contact_address(book, 0, true));
    ASSERT_EQ(book.size(), 1u);
    EXPECT_EQ(book[0].name, "Carol");
    // An index past the end is refused with false.
    EXPECT_FALSE(remove_contact_address(book, 5, true));
}

TEST(ContactBook, FromLetterTakesTheOtherParty) {
    Letter received;
    received.from = "\"Ann Lee\" <Ann@Example.org>";
    received.to = "me@example.org";
    LetterContact c = contact_from_letter(received);
    // The quotes are dropped from the display name, and the address comes back in lower case,
    // unlike save_contact, which keeps it as typed.
    EXPECT_EQ(c.name, "Ann Lee");
    EXPECT_EQ(c.address, "ann@example.org");

    Letter sent = received;
    sent.sent_copy = true;
    sent.from = "Me <me@example.org>";
    sent.to = "Dan <dan@example.org>";
    EXPECT_EQ(contact_from_letter(sent).address, "dan@example.org");
    // The first flag is cleared before the second is set, to show that either one alone turns the
    // lookup from the sender to the recipient.
    sent.sent_copy = false;
    sent.outgoing = true;
    EXPECT_EQ(contact_from_letter(sent).name, "Dan");

    Letter bare;
    bare.from = "eve@example.org";
    // Without a display name the address serves as the name.
    EXPECT_EQ(contact_from_letter(bare).name, "eve@example.org");
}

TEST(ContactBook, PickedAddressesJoinTheField) {
    EXPECT_EQ(append_recipient("", "a@x.org"), "a@x.org");
    EXPECT_EQ(append_recipient("a@x.org", "b@x.org"), "a@x.org, b@x.org");
    // A separator already at the end is kept and gets one blank; after a trailing blank the
    // address is added as it is, with no comma.
    EXPECT_EQ(append_recipient("a@x.org;", "b@x.org"), "a@x.org; b@x.org");
    EXPECT_EQ(append_recipient("a@x.org,", "b@x.org"), "a@x.org, b@x.org");
    EXPECT_EQ(append_recipient("a@x.org ", "b@x.org"), "a@x.org b@x.org");
}

TEST(OrdChoices, LabelsAndDraftSelection) {
    auto row = [](const char* origin, const char* name, const char* amt, bool identity) {
        TwVornOrdRow r;
        r.origin = origin;
        r.name = name;
        r.amt = amt;
        r.identity = identity;
        return r;
    };
    std::vector<TwVornOrdRow> rows = {
        row("1111111111111111_0", "Gems", "500", false), row("cert_0", "Me", "", true),
        row("", "Lost", "", false),  row("abcdef0123456789abcd_2", "", "", false),
        row("2222_1", "Cat", "", false),
    };
    // Five rows give three choices: the identity row and the row without an origin are left out. A
    // missing name is replaced by the first 12 characters of the origin.
    std::vector<OrdChoice> c = ord_choices_from_rows(rows);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].label, "Gems  500");
    EXPECT_EQ(c[0].amount, "500");
    EXPECT_EQ(c[1].label, "abcdef012345");
    EXPECT_EQ(c[2].label, "Cat");
    // The result is one-based, so the choice at index 2 gives 3, and 0 is left to mean that no
    // choice has this origin.
    EXPECT_EQ(ord_row_for_origin(c, "2222_1"), 3);
    EXPECT_EQ(ord_row_for_origin(c, "gone_0"), 0);
    EXPECT_EQ(ord_row_for_origin(c, ""), 0);
}

TEST(WriteTexts, OpenersAskBeforeLosingWhatNoDraftKeeps) {
    std::vector<Draft> saved(1);
    saved[0].to = "someone@example.org";
    saved[0].subject = "A subject of some length";
    saved[0].files = {"C:\\letters\\plan.pdf"};
    WriteTexts empty;
    WriteTexts same{saved[0].to, "", saved[0].subject, "", "", "", saved[0].files};
    WriteTexts more = same;
    more.body = "more text that was typed later";
    WriteTexts dated = same;
    dated.cal_sub = "the subject of a calendar notice";
    // The shown text counts as lost when it differs from the bound draft, or when no draft is
    // bound and the window is not empty. So the same texts give false with saved[0] and true with
    // a null draft, and one extra field, the body or cal_sub, turns the answer to true again.
    // Opening with neither a reply nor an address replaces nothing.
    struct Case {
        const char* what;
        const WriteTexts* shown;
        const Draft* bound;
        bool reply;
        std::string to;
        bool loses;
    } cases[] = {
        {"an empty window", &empty, nullptr, true, "x@example.org", false},
        {"a plain Write only raises", &more, nullptr, false, "", false},
        {"a reply over unsaved text", &same, nullptr, true, "x@example.org", true},
        {"a reply over the saved draft", &same, &saved[0], true, "x@example.org", false},
        {"a reply over text typed after the save", &more, &saved[0], true, "x@example.org", true},
        {"an address over the saved draft", &same, &saved[0], false, "x@example.org", false},
        {"an address over an unsaved To", &same, nullptr, false, "x@example.org", true},
        {"the same address", &same, nullptr, false, "someone@example.org", true},  // its files go
        {"an unsaved calendar subject", &dated, &saved[0], false, "x@example.org", true},
    };
    for (const Case& c : cases) EXPECT_EQ(opener_loses_text(*c.shown, c.bound, c.reply, c.to), c.loses) << c.what;
}

}  // namespace
