/*
 * Checks how the toll settings and the allow list change the shared mail state: the minimum, the
 * two walls, the uid the mail wall starts at, and which letters stay held. The fixture resets
 * those globals, its tests put letters into live_letters and skrit_letters, call
 * apply_toll_values() or the allow-list functions, and then read the flags back. Later calls in a
 * test build on what earlier ones left, so their order matters.
 */
#include "letters/toll_settings.h"
#include "letters/whitelist_edit.h"

#include "core/app_state.h"

#include <gtest/gtest.h>

namespace {

Letter held_letter(const std::string& from, const std::string& folder = "") {
    Letter l;
    l.from = from;
    l.held = true;
    l.folder = folder;
    l.auth = "mx.example; dmarc=pass header.from=" + from.substr(from.find('@') + 1);
    return l;
}

struct TollGlobals : testing::Test {
    void SetUp() override {
        live_letters.clear();
        skrit_letters.clear();
        allow_list.clear();
        min_sats = 0;
        mail_wall = skrit_wall = auto_reply = wall_set = false;
        wall_uid = seen_uid = 0;
        reply.clear();
    }
    // The same reset runs afterwards, so no letters or walls reach tests that run later in this
    // program.
    void TearDown() override { SetUp(); }
};

TollSettingsInput input(const std::string& min, bool mail, bool skrit) {
    TollSettingsInput in;
    in.min_text = min;
    in.mail_wall = mail;
    in.skrit_wall = skrit;
    return in;
}

}  // namespace

TEST(TollSettings, MinimumTextIsClamped) {
    // Reading stops at the first character that is no digit, so "12ab3" gives 12. A number too
    // long for 64 bits must end at the upper limit of 100000000 and not wrap around.
    const std::pair<const char*, int64_t> cases[] = {{"", 0},          {"abc", 0},
                                                     {"250000000", 100000000}, {"100000000", 100000000},
                                                     {"1500", 1500},   {"12ab3", 12},
                                                     {"-5", 0},        {"99999999999999999999999", 100000000}};
    for (const auto& [text, sats] : cases) EXPECT_EQ(toll_minimum_from_text(text), sats) << text;
}

TEST_F(TollGlobals, WallStartsOnceAndTollsOffReleaseHeldLetters) {
    seen_uid = 4711;
    TollSettingsInput on = input("1000", true, true);
    on.auto_reply = true;
    on.reply = "Pay first, please.";
    // The result tells whether held letters were released; there are none yet, so it is false
    // although the settings changed.
    EXPECT_FALSE(apply_toll_values(on));
    EXPECT_EQ(min_sats, 1000);
    EXPECT_TRUE(mail_wall && skrit_wall && auto_reply);
    EXPECT_EQ(reply, "Pay first, please.");
    EXPECT_TRUE(wall_set);
    EXPECT_EQ(wall_uid, 4711u);
    seen_uid = 5000;  // a toll that stays on keeps its wall
    apply_toll_values(on);
    EXPECT_EQ(wall_uid, 4711u);

    // Only the first letter is a plain held e-mail. The other three each have one reason to stay
    // held: pinned, a sent copy, or the skrit folder.
    live_letters = {held_letter("a@x.test"), held_letter("b@x.test"), held_letter("c@x.test"), held_letter("d@x.test", "skrit")};
    live_letters[1].pinned = true;
    live_letters[2].sent_copy = true;
    skrit_letters = {held_letter("s@x.test", "skrit"), held_letter("t@x.test", "skrit")};
    skrit_letters[1].outgoing = true;

    // Only the Skrit toll off: held Skrit letters go, held e-mail stays.
    EXPECT_TRUE(apply_toll_values(input("1000", true, false)));
    EXPECT_TRUE(live_letters[0].held);
    EXPECT_FALSE(skrit_letters[0].held);
    // An outgoing letter keeps its flag although the Skrit toll is off.
    EXPECT_TRUE(skrit_letters[1].held);

    // A minimum of 0 with both ticked releases the e-mail too, except pinned and sent copies and the
    // Skrit folder's letters among live_letters.
    EXPECT_TRUE(apply_toll_values(input("0", true, true)));
    EXPECT_FALSE(live_letters[0].held);
    EXPECT_TRUE(live_letters[1].held);
    EXPECT_TRUE(live_letters[2].held);
    EXPECT_TRUE(live_letters[3].held);
}

TEST_F(TollGlobals, WallBeforeAnyMailIsLeftUnset) {
    // A leftover position must not survive: with seen_uid at 0 there is no uid to start from, so
    // wall_uid goes back to 0 and wall_set stays false.
    wall_uid = 9;
    apply_toll_values(input("10", true, false));
    EXPECT_FALSE(wall_set);
    EXPECT_EQ(wall_uid, 0u);
}

TEST_F(TollGlobals, WhitelistAddsRefusesAndReleases) {
    // All four come from the same address, so only pinned, trashed and the failed check decide
    // which of them stay held.
    live_letters = {held_letter("ann@ex.test"), held_letter("ann@ex.test"), held_letter("ann@ex.test"),
                    held_letter("ann@ex.test")};
    live_letters[1].pinned = true;
    live_letters[2].trashed = true;
    live_letters[3].auth = "mx.example; dmarc=fail header.from=ex.test";  // From line alone is not enough
    skrit_letters = {held_letter("ann@ex.test", "skrit")};
    // A Skrit letter is released without any authentication result, unlike the e-mail above.
    skrit_letters[0].auth.clear();
    std::string added;
    bool released = false;
    // The address is taken out of the angle brackets and put in lower case before it is stored and
    // compared.
    EXPECT_EQ(add_to_allow_list("Ann Lee <ANN@EX.TEST>", added, released), "");
    EXPECT_EQ(added, "ann@ex.test");
    EXPECT_TRUE(released);
    EXPECT_EQ(allow_list, std::vector<std::string>{"ann@ex.test"});
    EXPECT_FALSE(live_letters[0].held);
    EXPECT_TRUE(live_letters[1].held);
    EXPECT_TRUE(live_letters[2].held);
    EXPECT_TRUE(live_letters[3].held);
    EXPECT_FALSE(skrit_letters[0].held);

    for (const char* bad : {"", "no-at-sign", "   "})
        EXPECT_EQ(add_to_allow_list(bad, added, released), "Use an email address.") << bad;
    EXPECT_EQ(add_to_allow_list("ann@Ex.Test", added, released), "That address is already on the list.");
    EXPECT_EQ(allow_list.size(), 1u);

    EXPECT_EQ(add_to_allow_list("bob@ex.test", added, released), "");
    // No letter from bob is held, so the flag that was true for ann must read false here.
    EXPECT_FALSE(released);
    // Index 5 lies past the two entries, so nothing is removed; index 0 then takes out ann and
    // leaves bob.
    EXPECT_FALSE(remove_from_allow_list(5));
    EXPECT_TRUE(remove_from_allow_list(0));
    EXPECT_EQ(allow_list, std::vector<std::string>{"bob@ex.test"});
}
