// The record of payments whose letters were deleted for good: a payment a stored letter still holds
// is not recorded, one is recorded once, the list keeps the newest entries, and the letter the
// payment released (by Message-ID, else folder and uid) may still carry it when it comes back.
#include "letters/toll_credits.h"

#include "core/app_state.h"
#include "letters_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

namespace {

// The folder stays as init_letter() leaves it, so a test that needs a folder sets it afterwards.
Letter paid_letter(const std::string& uid, const std::string& message_id, const std::string& txid) {
    Letter l = init_letter();
    l.uid = uid;
    l.message_id = message_id;
    l.paid = txid;
    return l;
}

struct TollCredits : testing::Test {
    // As a member, the lock is taken before SetUp() and released after TearDown(), so the clearing
    // and the test body both run under state_mutex. The mutex is recursive, so a called function
    // may lock it again on this thread without a deadlock.
    std::lock_guard<std::recursive_mutex> lock{state_mutex};
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        live_letters.clear();
        skrit_letters.clear();
        accounts.clear();
        gone_credits.clear();
    }
};

}  // namespace

TEST_F(TollCredits, OnlyPaymentsNoStoredLetterHoldsAreRecordedOnce) {
    const std::string gone = test_txid("gone"), kept = test_txid("kept");
    live_letters = {paid_letter("1", "<one@x>", gone), paid_letter("2", "<two@x>", kept)};
    // The snapshot has to be taken while both letters are still stored, because the payments that
    // went are found by comparing it with what is left afterwards.
    const std::vector<GoneCredit> before = stored_credits();
    ASSERT_EQ(before.size(), 2u);
    live_letters.erase(live_letters.begin());
    keep_credits_of_gone_letters(before);
    keep_credits_of_gone_letters(before);  // a second change that drops nothing more
    ASSERT_EQ(gone_credits.size(), 1u);
    EXPECT_EQ(gone_credits[0].txid, gone);
    EXPECT_EQ(gone_credits[0].message_id, "<one@x>");
    // The list joins both sources: kept comes from the letter still in live_letters, gone from the
    // record.
    const std::vector<std::string> credited = credited_txids();
    EXPECT_EQ(std::count(credited.begin(), credited.end(), gone), 1);
    EXPECT_EQ(std::count(credited.begin(), credited.end(), kept), 1);
}

TEST_F(TollCredits, TheLetterThatHadThePaymentIsNotAnotherOne) {
    const std::string t = test_txid("t");
    // The fields are txid, Message-ID, folder and uid. by_id also has uid "1", so the table can
    // show that a matching uid does not count once the Message-IDs differ.
    const GoneCredit by_id{t, "<one@x>", "", "1"}, by_uid{t, "", "", "9"};
    struct Case {
        const char* name;
        GoneCredit gone;
        Letter asking;
        bool elsewhere;
    };
    Letter in_inbox = paid_letter("9", "", "");
    // by_uid has an empty folder, so this row also shows that "" and "INBOX" are taken as the same
    // folder.
    in_inbox.folder = "INBOX";
    const Case cases[] = {
        {"the same letter again", by_id, paid_letter("1", "<one@x>", ""), false},
        {"same Message-ID, new uid", by_id, paid_letter("50", "<one@x>", ""), false},
        {"another letter", by_id, paid_letter("2", "<two@x>", ""), true},
        {"same uid, other Message-ID", by_id, paid_letter("1", "<three@x>", ""), true},
        {"no Message-ID, same folder and uid", by_uid, in_inbox, false},
        {"no Message-ID, other uid", by_uid, paid_letter("3", "", ""), true},
    };
    for (const Case& c : cases) {
        gone_credits = {c.gone};
        EXPECT_EQ(txid_credited_elsewhere(t, c.asking), c.elsewhere) << c.name;
        EXPECT_FALSE(txid_credited_elsewhere("", c.asking)) << c.name << ": an empty txid credits nothing";
    }
}

TEST_F(TollCredits, TheNewestEntriesStay) {
    // The list is filled exactly to its limit with old0, old1 and so on. One more entry must push
    // out old0 at the front, which leaves old1 first.
    for (size_t i = 0; i < kGoneCreditsKept; ++i) gone_credits.push_back(GoneCredit{numbered("old", int(i)), "", "", ""});
    keep_credits_of_gone_letters({GoneCredit{test_txid("new"), "<new@x>", "", "5"}});
    ASSERT_EQ(gone_credits.size(), kGoneCreditsKept);
    EXPECT_EQ(gone_credits.front().txid, "old1");
    EXPECT_EQ(gone_credits.back().txid, test_txid("new"));
}
