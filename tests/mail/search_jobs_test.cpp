// The search workers against Dovecot: the first page keeps every match and reads the newest page,
// older pages step back through the same matches, a search in Sent marks sent copies, and a refused
// login reaches the result as its sentence.
#include "mail/search_jobs.h"

#include "core/app_state.h"
#include "core/state_test_util.h"
#include "imap_peers.h"
#include "own_mailbox.h"
#include "support/token_endpoint.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace {

// The number goes into the Message-ID, so a test can tell which letter came back even when several
// share a subject.
std::string note(int i, const std::string& subject) {
    return "From: Shop <offers@shop.test>\r\nTo: qm@example.test\r\nSubject: " + subject +
           "\r\nDate: Mon, 21 Dec 2026 10:00:00 +0000\r\nMessage-ID: <q" + std::to_string(i) +
           "@shop.test>\r\nIn-Reply-To: <r@x>\r\n\r\nbody\r\n";
}

// The search workers take a snapshot instead of reading the globals while they run. Setting the
// globals and copying them under one lock keeps the two in step.
SearchSnapshot snapshot_of(const MailSettings& s, int page_size) {
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    imap_host = s.imap_host;
    imap_port = s.imap_port;
    user = s.user;
    pass = s.pass;
    use_gmail = false;
    page_n = page_size;
    return take_search_snapshot();
}

}  // namespace

TEST(SearchJobs, PagesCountFromTheNewest) {
    struct Case {
        size_t n;
        int page;
        uint64_t first, last;
        size_t size;
    } cases[] = {{250, 0, 151, 250, 100}, {250, 1, 51, 150, 100}, {250, 2, 1, 50, 50}, {250, 3, 0, 0, 0}, {5, 0, 1, 5, 5}};
    // Pages are counted from the end of an ascending list, and each page stays ascending itself.
    // With 250 UIDs and 100 to a page, page 0 is 151 to 250, page 1 is 51 to 150, page 2 has the
    // 50 left over, and page 3 is empty.
    for (const Case& c : cases) {
        std::vector<uint64_t> uids;
        for (uint64_t i = 1; i <= c.n; ++i) uids.push_back(i);
        std::vector<uint64_t> page = search_page_uids(uids, 100, c.page);
        ASSERT_EQ(page.size(), c.size) << c.page;
        if (c.size == 0) continue;
        EXPECT_EQ(page.front(), c.first);
        EXPECT_EQ(page.back(), c.last);
    }
}

TEST(SearchJobs, FirstPageThenOlderMatches) {
    QM_REQUIRE_PEERS();
    OwnMailbox box({"Sent"});
    // Letter 3 has another subject, so the matches are letters 1, 2, 4 and 5. This gap shows that
    // paging runs over the matches and not over neighbouring UIDs.
    for (int i = 1; i <= 5; ++i) box.append("INBOX", note(i, i == 3 ? "other" : "Weekly offer"));
    box.append("Sent", note(9, "Weekly offer"));
    std::vector<uint64_t> all = box.uids("INBOX");
    SearchCriteria criteria;
    criteria.subject = "weekly";
    criteria.folder = 1;

    std::unique_ptr<SearchResult> r(search_worker(snapshot_of(box.settings, 2), criteria));
    EXPECT_EQ(r->error, "");
    EXPECT_EQ(r->folder, "INBOX");
    // All four matches are returned although just the newest two are read as letters; the list of
    // UIDs is what the older pages are cut from.
    EXPECT_EQ(r->uids, (std::vector<uint64_t>{all[0], all[1], all[3], all[4]}));
    ASSERT_EQ(r->letters.size(), 2u);
    EXPECT_EQ(r->letters[0].uid, std::to_string(all[3]));
    EXPECT_EQ(r->letters[1].message_id, "<q5@shop.test>");
    EXPECT_EQ(r->letters[1].subject, "Weekly offer");
    EXPECT_EQ(r->letters[1].in_reply, "<r@x>");
    EXPECT_EQ(r->letters[1].folder, "INBOX");
    EXPECT_FALSE(r->letters[1].sent_copy);

    // Page 1 of the four matches at two a page is the first two UIDs, letters 1 and 2. No new
    // search is made for it.
    SearchMoreJob more{search_page_uids(r->uids, 2, 1), r->folder, 1};
    std::unique_ptr<SearchResult> older(search_more_worker(snapshot_of(box.settings, 2), more));
    EXPECT_EQ(older->error, "");
    // The older page does not repeat the matches, so the list from the first result has to be kept
    // for as long as the user pages back.
    EXPECT_TRUE(older->uids.empty());
    ASSERT_EQ(older->letters.size(), 2u);
    EXPECT_EQ(older->letters[0].message_id, "<q1@shop.test>");
    EXPECT_EQ(older->letters[0].in_reply, "");  // older pages carry the short form
    EXPECT_EQ(older->letters[1].message_id, "<q2@shop.test>");

    // Folder 2 searches Sent, where letter 9 is the one match; folder 1 above was INBOX.
    criteria.folder = 2;
    r.reset(search_worker(snapshot_of(box.settings, 2), criteria));
    EXPECT_EQ(r->error, "");
    ASSERT_EQ(r->letters.size(), 1u);
    EXPECT_TRUE(r->letters[0].sent_copy);
    EXPECT_EQ(r->letters[0].folder, "Sent");

    MailSettings wrong = box.settings;
    // The password is changed in a copy, so box.settings still opens the mailbox.
    wrong.pass = "wrong";
    r.reset(search_worker(snapshot_of(wrong, 2), criteria));
    EXPECT_NE(r->error, "");
    EXPECT_TRUE(r->letters.empty());
}

TEST(SearchJobs, OlderPagesKeepARefreshedGmailToken) {
    QM_REQUIRE_PEERS();
    FreshStateRoot state;
    // The endpoint has a single answer scripted, enough for one refresh.
    TokenEndpoint endpoint(nlohmann::json::array(
        {{{"json", {{"access_token", "good-token-alice"}, {"refresh_token", "refresh-2"}, {"expires_in", 3600}}}}}));
    MailSettings s = dovecot();
    SearchSnapshot snapshot;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        user = "alice";
        access_token = "expired-token";
        refresh = "refresh-1";
        // An expiry of 0 lies far in the past, so the stored token counts as run out.
        token_expiry = 0;
        snapshot = take_search_snapshot();
    }
    // The snapshot is then pointed at the test server and made a Gmail sign-in by hand. Its token
    // repeats the globals set above, so the refresh starts from the same old token in both places.
    snapshot.settings = s;
    // With no password left, the login depends on the access token, so an empty error means that
    // the refreshed token was used.
    snapshot.settings.pass.clear();
    snapshot.use_gmail = true;
    snapshot.client_id = "client";
    snapshot.client_secret = "secret";
    snapshot.token = OAuthToken{"alice", "expired-token", "refresh-1", 0};
    SearchMoreJob more{{1}, "INBOX", 1};
    std::unique_ptr<SearchResult> r(search_more_worker(snapshot, more));
    EXPECT_EQ(r->error, "");
    // Locked only after the worker has returned; it stores the new token in these same globals.
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    // the next worker signs in with the fresh token instead of refreshing again
    EXPECT_EQ(access_token, "good-token-alice");
    EXPECT_EQ(refresh, "refresh-2");
    // The globals outlive the test, so the tokens are cleared for whichever test runs next.
    access_token.clear();
    refresh.clear();
}
