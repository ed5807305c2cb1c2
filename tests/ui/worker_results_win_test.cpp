// The main window's mail-check handler on the real records: a result for a mailbox that is no
// longer active is dropped, and one for the active mailbox is merged with what the user changed
// while the check ran, then saved, the payment of a letter deleted for good kept spent.
#include "ui/worker_results_win.h"

#include "core/app_state.h"
#include "core/search_list.h"
#include "core/state_test_util.h"
#include "letters/letter_send_state.h"
#include "mail/mail_check.h"
#include "ui/mail_check_start_win.h"
#include "ui/paging_state.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

Letter mail(const std::string& uid) {
    Letter l = init_letter();
    l.uid = uid;
    l.message_id = "<" + uid + "@hub.test>";
    l.folder = "INBOX";
    l.subject = "Letter " + uid;
    return l;
}

struct HubGlobals {
    FreshStateRoot root;
    HubGlobals() {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        user = "alice@hub.test";
        live_letters = {mail("1"), mail("2")};
        purged_list.clear();
        sender_rules.clear();
        search_list_shown = false;
        seen_uid = 2;
    }
    ~HubGlobals() {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        user.clear();
        live_letters.clear();
        purged_list.clear();
        gone_credits.clear();
        seen_uid = 0;
        running_check_marks = RunningCheckMarks{};
    }
};

// A check as the starter begins it: the record from the stored state, the marks at the start.
MailCheckResult* begin_check() {
    auto* r = new MailCheckResult;
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    r->letters = live_letters;
    r->user = user;
    running_check_marks.record = r;
    running_check_marks.marks = take_mark_snapshot(live_letters);
    return r;
}

TEST(WorkerResults, AMailCheckForAnotherMailboxIsDropped) {
    HubGlobals g;
    MailCheckResult* r = begin_check();
    r->user = "Dora@Hub.test";
    r->letters = {mail("9")};
    r->seen_uid = 9;
    net_busy = true;
    EXPECT_TRUE(on_worker_result(nullptr, kMailCheckMessage, 0, reinterpret_cast<LPARAM>(r)));
    EXPECT_FALSE(net_busy);
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    ASSERT_EQ(live_letters.size(), 2u);
    EXPECT_EQ(live_letters[0].uid, "1");
    EXPECT_EQ(seen_uid, 2u);
}

TEST(WorkerResults, AMailCheckKeepsWhatTheUserDidMeanwhileAndIsSaved) {
    HubGlobals g;
    const std::string paid(64, 'e');
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        live_letters[1].paid = paid;  // a payment released letter 2
    }
    MailCheckResult* r = begin_check();
    r->letters.push_back(mail("3"));
    r->letters[0].held = true;  // the toll pass held letter 1
    r->seen_uid = 3;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        live_letters[0].flagged = true;  // while the check ran
        live_letters[1].trashed = true;
        purged_list = {"<2@hub.test>"};  // ... and deleted letter 2 for good
    }
    net_busy = true;
    EXPECT_TRUE(on_worker_result(nullptr, kMailCheckMessage, 0, reinterpret_cast<LPARAM>(r)));
    EXPECT_FALSE(net_busy);
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        ASSERT_EQ(live_letters.size(), 2u);
        EXPECT_EQ(live_letters[0].uid, "1");
        EXPECT_TRUE(live_letters[0].flagged);
        EXPECT_TRUE(live_letters[0].held);
        EXPECT_EQ(live_letters[1].uid, "3");
        EXPECT_EQ(seen_uid, 3u);
        ASSERT_EQ(gone_credits.size(), 1u) << "the deleted letter's payment stays spent";
        EXPECT_EQ(gone_credits[0].txid, paid);
        EXPECT_EQ(gone_credits[0].message_id, "<2@hub.test>");
    }
    std::ifstream in(state_file_path());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Letter 3"), std::string::npos) << "the merged list is saved";
    EXPECT_NE(text.str().find(paid), std::string::npos) << "and so is the spent payment";
}

TEST(WorkerResults, AFailedOlderPageGivesItsCursorBack) {
    HubGlobals g;
    inbox_paging = PagingState{};
    inbox_paging.stack = {0};
    inbox_paging.before = 500;
    MailCheckResult* r = begin_check();
    r->older_page = true;
    r->older_page_empty = true;
    inbox_paging.more = true;
    EXPECT_TRUE(on_worker_result(nullptr, kMailCheckMessage, 0, reinterpret_cast<LPARAM>(r)));
    EXPECT_EQ(inbox_paging.before, 0u);
    EXPECT_TRUE(inbox_paging.stack.empty());
    EXPECT_FALSE(inbox_paging.more);
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    EXPECT_EQ(live_letters.size(), 2u);
}

}  // namespace

// A paid letter's send is its own state: a mail check that ends meanwhile leaves it (and the Send
// buttons) as they are; only the send's own result ends it.
TEST(WorkerResults, OnlyTheSendsOwnResultEndsTheSend) {
    HubGlobals g;
    static std::vector<bool> told;
    told.clear();
    install_letter_send_listener([](bool running) { told.push_back(running); });
    set_letter_send_running(true);
    MailCheckResult* r = begin_check();
    r->seen_uid = 2;
    net_busy = true;
    EXPECT_TRUE(on_worker_result(nullptr, kMailCheckMessage, 0, reinterpret_cast<LPARAM>(r)));
    EXPECT_FALSE(net_busy);
    EXPECT_TRUE(letter_send_running());
    EXPECT_EQ(told, std::vector<bool>{true});
    EXPECT_TRUE(on_worker_result(nullptr, kSendEmailMessage, 1, reinterpret_cast<LPARAM>(new std::string)));
    EXPECT_FALSE(letter_send_running());
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    install_letter_send_listener(nullptr);
}
