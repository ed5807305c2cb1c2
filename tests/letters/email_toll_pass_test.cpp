// The e-mail toll pass against the scripted explorer: the first read primes, each held letter gets
// its own amount, a payment releases one letter only (never twice, never one of two asking the same
// amount), a payment note counts only for its letter's amount, a bypass needs an authenticated
// sender, a vanished payment holds again, and an explorer that is down releases nothing.
#include "letters/email_toll_pass.h"

#include "core/app_state.h"
#include "core/service_settings.h"
#include "letters/explorer_readers.h"
#include "letters/toll_credits.h"
#include "letters_test_support.h"
#include "support/test_peers.h"

#include <gtest/gtest.h>

#include <cmath>

using nlohmann::json;

namespace {

const std::string kToll = "18p3G8gQ3oKy4U9EqnWs7UZswdqAMhE3r8";
const char* const kAuthentic = "mx.home.test; dmarc=pass header.from=far.test";

struct Explorer {
    std::string saved = woc_base;
    std::string prefix = scripted::unique_path("woc");
    Explorer() { woc_base = scripted::https_url(prefix); }
    ~Explorer() { woc_base = saved; }
    void history(const std::vector<std::string>& txids) const {
        json list = json::array();
        for (const auto& t : txids) list.push_back({{"tx_hash", t}, {"height", 830000}});
        scripted::route("GET", prefix + "/address/" + kToll + "/unconfirmed/history", json::array({{{"json", json::array()}}}));
        scripted::route("GET", prefix + "/address/" + kToll + "/confirmed/history", json::array({{{"json", list}}}));
    }
    void pays(const std::string& txid, int64_t sats) const {
        json tx = {{"txid", txid},
                   {"vin", json::array({{{"addr", "1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2"}}})},
                   {"vout", json::array({{{"value", static_cast<double>(sats) / 1e8}, {"n", 0},
                                          {"scriptPubKey", {{"addresses", json::array({kToll})}}}}})}};
        scripted::route("GET", prefix + "/tx/hash/" + txid, json::array({{{"json", tx}}}));
    }
    void missing(const std::string& txid) const {
        scripted::route("GET", prefix + "/tx/hash/" + txid, json::array({{{"status", 404}, {"body", "Not Found"}}}));
    }
    void down() const {
        for (const char* p : {"/unconfirmed/history", "/confirmed/history"})
            scripted::route("GET", prefix + "/address/" + kToll + p, json::array({{{"status", 503}, {"body", "down"}}}));
    }
};

Letter mail(int uid, const std::string& from = "stranger@far.test", const std::string& auth = kAuthentic) {
    Letter l = init_letter();
    l.uid = std::to_string(uid);
    l.message_id = "<" + std::to_string(uid) + "@far.test>";
    l.from = from;
    l.auth = auth;
    l.folder = "INBOX";
    return l;
}

TollPassInputs inputs() {
    TollPassInputs in;
    in.toll_on = false;  // no automatic replies: the pass stays off SMTP
    in.minimum = 1000;
    in.user = "me@home.test";
    in.toll_address = kToll;
    return in;
}

MailCheckResult primed_record() {
    MailCheckResult r;
    r.wall_set = true;
    r.wall_uid = 10;
    r.toll_primed = true;
    return r;
}

void counter(uint32_t value) {
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    next_invoice = value;
}

}  // namespace

TEST(EmailTollPass, FirstReadPrimesAndNothingBelowTheWallIsHeld) {
    QM_REQUIRE_PEERS();
    Explorer woc;
    woc.history({test_txid("old1"), test_txid("old2")});
    counter(5);
    TollPassInputs in = inputs();
    in.toll_on = true;
    in.new_seen_uid = 12;
    MailCheckResult r;  // no wall, never primed
    std::vector<Letter> list{mail(11), mail(12)};
    list[0].held = true;
    email_toll_pass(in, {woc_address_history, woc_read_tx, woc_tx_exists, false}, list, r);
    EXPECT_TRUE(r.wall_set);
    EXPECT_TRUE(r.wall_just_set);
    EXPECT_EQ(r.wall_uid, 12u);
    EXPECT_TRUE(r.toll_primed);
    EXPECT_EQ(r.toll_seen, (std::vector<std::string>{test_txid("old2"), test_txid("old1")}));
    for (const Letter& l : list) {
        EXPECT_FALSE(l.held);
        EXPECT_EQ(l.ask, 0);
    }
}

TEST(EmailTollPass, EachPaymentReleasesOneLetterOnce) {
    QM_REQUIRE_PEERS();
    Explorer woc;
    counter(5);
    MailCheckResult r = primed_record();
    std::vector<Letter> list{mail(21), mail(22), mail(23), mail(24)};
    TollPassReaders readers{woc_address_history, woc_read_tx, woc_tx_exists, false};
    woc.history({});
    email_toll_pass(inputs(), readers, list, r);
    // each held letter asks the minimum plus its own number
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_TRUE(list[i].held);
        EXPECT_EQ(list[i].invoice, kToll);
        EXPECT_EQ(list[i].ask, 1005 + static_cast<int64_t>(i));
    }
    EXPECT_EQ(r.next_invoice, 9);
    // letters 23 and 24 are made to ask the same amount
    list[3].invoice_index = list[2].invoice_index;
    list[3].ask = list[2].ask;

    const std::string pay21 = test_txid("p21"), twice = test_txid("p-same"), small = test_txid("small");
    woc.pays(pay21, 1005);
    woc.pays(twice, 1007);
    woc.pays(small, 999);
    woc.history({pay21, twice, small});
    email_toll_pass(inputs(), readers, list, r);
    EXPECT_FALSE(list[0].held);
    EXPECT_EQ(list[0].paid, pay21);
    EXPECT_TRUE(list[1].held);  // 1006 never came
    EXPECT_TRUE(list[2].held);  // two letters ask 1007: neither is released
    EXPECT_TRUE(list[3].held);
    EXPECT_EQ(r.toll_seen.size(), 3u);

    // letter 22 names the txid that already released letter 21 as its own payment: it stays held
    list[1].pay_tx = pay21;
    list[1].pay_real = 0;
    woc.pays(pay21, 1006);  // even when the transaction seemed to pay its amount
    email_toll_pass(inputs(), readers, list, r);
    EXPECT_TRUE(list[1].held);
    EXPECT_EQ(list[1].paid, "");
    EXPECT_FALSE(list[0].held);
}

TEST(EmailTollPass, PaymentNotes) {
    QM_REQUIRE_PEERS();
    Explorer woc;
    counter(5);
    woc.history({});
    MailCheckResult r = primed_record();
    TollPassReaders readers{woc_address_history, woc_read_tx, woc_tx_exists, false};
    std::vector<Letter> list{mail(31), mail(32), mail(33)};
    const std::string right = test_txid("n31"), wrong = test_txid("n32"), ghost = test_txid("ghost");
    woc.pays(right, 1005);   // exactly letter 31's amount
    woc.pays(wrong, 50000);  // far more, but not letter 32's own amount
    woc.missing(ghost);
    list[0].pay_tx = right;
    list[1].pay_tx = wrong;
    list[2].pay_tx = ghost;
    email_toll_pass(inputs(), readers, list, r);
    EXPECT_FALSE(list[0].held);
    EXPECT_EQ(list[0].paid, right);
    EXPECT_EQ(list[0].pay_real, 1005);
    EXPECT_TRUE(list[1].held);
    EXPECT_EQ(list[1].pay_real, 50000);
    EXPECT_TRUE(list[2].held);
    EXPECT_EQ(list[2].pay_real, 0);  // read again next time
}

// A txid that released a letter on another path (the view's payment note, the Skrit inbox, another
// list) credits nothing here: neither a letter's note naming it nor a fresh payment with its amount.
// The letters those payments released are still stored, or were deleted for good since: either way
// the payments are spent.
TEST(EmailTollPass, PaymentsCreditedElsewhereReleaseNothing) {
    QM_REQUIRE_PEERS();
    for (bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted for good" : "still stored");
        Explorer woc;
        counter(5);
        woc.history({});
        MailCheckResult r = primed_record();
        TollPassReaders readers{woc_address_history, woc_read_tx, woc_tx_exists, false};
        std::vector<Letter> list{mail(51), mail(52)};
        email_toll_pass(inputs(), readers, list, r);
        ASSERT_EQ(list[0].ask, 1005);
        ASSERT_EQ(list[1].ask, 1006);

        const std::string by_note = test_txid("seen by the view"), by_skrit = test_txid("seen by skrit");
        woc.pays(by_note, 1005);
        woc.pays(by_skrit, 1006);
        woc.history({by_note, by_skrit});
        {
            std::lock_guard<std::recursive_mutex> lock(state_mutex);
            Letter shown = mail(60);
            shown.released = true;
            shown.paid = by_note;
            live_letters = {shown};
            Letter skrit = init_letter();
            skrit.folder = "skrit";
            skrit.message_id = test_txid("a skrit letter");
            skrit.paid = by_skrit;
            skrit_letters = {skrit};
            if (deleted) {
                const std::vector<GoneCredit> before = stored_credits();
                live_letters.clear();
                skrit_letters.clear();
                keep_credits_of_gone_letters(before);
            }
        }
        TollPassInputs in = inputs();
        in.credited = credited_txids();
        list[0].pay_tx = by_note;  // the stranger names another letter's payment
        email_toll_pass(in, readers, list, r);
        EXPECT_TRUE(list[0].held);
        EXPECT_EQ(list[0].paid, "");
        EXPECT_EQ(list[0].pay_real, 1005);
        EXPECT_TRUE(list[1].held);  // the fresh payment of its amount was already a Skrit letter's
        EXPECT_EQ(list[1].paid, "");
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        live_letters.clear();
        skrit_letters.clear();
        gone_credits.clear();
    }
}

TEST(EmailTollPass, BypassesNeedAnAuthenticatedSender) {
    QM_REQUIRE_PEERS();
    Explorer woc;
    counter(5);
    woc.history({});
    MailCheckResult r = primed_record();
    r.sent_ids = {"<mine@home.test>"};
    TollPassInputs in = inputs();
    in.allow_list = {"friend@far.test"};
    const char* forged = "mx.home.test; dmarc=fail header.from=far.test; note=\"dmarc=pass\"";
    std::vector<Letter> list{mail(41, "friend@far.test"), mail(42, "friend@far.test", forged),
                             mail(43, "me@home.test", "mx.home.test; dmarc=pass header.from=home.test"),
                             mail(44, "Me <me@home.test>", forged), mail(45), mail(46, "x@far.test", forged)};
    list[4].in_reply = "<mine@home.test>";
    list[5].references = "<a@b> <mine@home.test>";
    email_toll_pass(in, {woc_address_history, woc_read_tx, woc_tx_exists, false}, list, r);
    EXPECT_FALSE(list[0].held);  // whitelisted and vouched for
    EXPECT_TRUE(list[1].held);   // whitelisted From, but the mailbox did not vouch for it
    EXPECT_FALSE(list[2].held);  // from self
    EXPECT_TRUE(list[3].held);
    EXPECT_FALSE(list[4].held);  // an answer to us
    EXPECT_TRUE(list[5].held);
}

TEST(EmailTollPass, VanishedPaymentAndExplorerDown) {
    QM_REQUIRE_PEERS();
    Explorer woc;
    counter(5);
    MailCheckResult r = primed_record();
    TollPassReaders readers{woc_address_history, woc_read_tx, woc_tx_exists, false};
    std::vector<Letter> list{mail(51), mail(52)};
    const std::string gone = test_txid("gone");
    list[0].paid = gone;
    list[0].invoice = kToll;
    list[0].ask = 1005;
    woc.history({test_txid("other")});
    woc.pays(test_txid("other"), 1);
    woc.missing(gone);
    email_toll_pass(inputs(), readers, list, r);
    EXPECT_EQ(list[0].paid, "");
    EXPECT_TRUE(list[0].held);

    // the explorer is down: nothing is released, nothing recorded, the list is whole
    woc.down();
    woc.pays(test_txid("late"), list[1].ask);
    size_t seen = r.toll_seen.size();
    email_toll_pass(inputs(), readers, list, r);
    EXPECT_TRUE(list[0].held);
    EXPECT_TRUE(list[1].held);
    EXPECT_EQ(r.toll_seen.size(), seen);
    EXPECT_EQ(list.size(), 2u);
}

TEST(EmailTollPass, OlderTollAddressReleasesByTheLettersOwnAmount) {
    QM_REQUIRE_PEERS();
    Explorer woc;
    const std::string old_address = "1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2";
    woc.history({});
    json list = json::array();
    const std::string big = test_txid("big"), own = test_txid("own");
    for (const auto& t : {big, own}) list.push_back({{"tx_hash", t}, {"height", 830000}});
    scripted::route("GET", woc.prefix + "/address/" + old_address + "/unconfirmed/history",
                    json::array({{{"json", json::array()}}}));
    scripted::route("GET", woc.prefix + "/address/" + old_address + "/confirmed/history", json::array({{{"json", list}}}));
    auto pays_old = [&](const std::string& txid, int64_t sats) {
        json tx = {{"txid", txid},
                   {"vin", json::array({{{"addr", kToll}}})},
                   {"vout", json::array({{{"value", static_cast<double>(sats) / 1e8}, {"n", 0},
                                          {"scriptPubKey", {{"addresses", json::array({old_address})}}}}})}};
        scripted::route("GET", woc.prefix + "/tx/hash/" + txid, json::array({{{"json", tx}}}));
    };
    pays_old(big, 900000);  // a balance far above the minimum, but no letter's amount
    pays_old(own, 1012);
    MailCheckResult r = primed_record();
    std::vector<Letter> letters{mail(61), mail(62)};
    for (Letter& l : letters) {
        l.replied = true;
        l.held = true;
        l.invoice = old_address;
    }
    letters[0].invoice_index = 12;
    letters[0].ask = 1012;
    letters[1].invoice_index = 13;
    letters[1].ask = 1013;
    email_toll_pass(inputs(), {woc_address_history, woc_read_tx, woc_tx_exists, false}, letters, r);
    EXPECT_FALSE(letters[0].held);
    EXPECT_EQ(letters[0].paid, own);
    EXPECT_TRUE(letters[1].held);
    EXPECT_EQ(letters[1].paid, "");
}

namespace {

// Instant readers for the kept-list rule: the history is `local_history`, every txid pays 1 sat.
std::vector<std::string> local_history;
bool read_local_history(const std::string&, std::vector<std::string>& txids) {
    txids = local_history;
    return true;
}
bool read_local_tx(const std::string&, const std::string&, int64_t& sats, bool& found) {
    sats = 1;
    found = true;
    return true;
}
bool any_tx_exists(const std::string&) { return true; }

}  // namespace

TEST(EmailTollPass, KeptTxidsAreTheLastOnesSeen) {
    const TollPassReaders readers{read_local_history, read_local_tx, any_tx_exists, false};
    struct Case {
        int kept, fresh;
    } cases[] = {{250, 100}, {10, 20}, {0, 400}, {300, 0}};
    for (const Case& c : cases) {
        MailCheckResult r = primed_record();
        std::vector<std::string> expected;
        for (int i = 0; i < c.kept; ++i) r.toll_seen.push_back(numbered("old", i));
        expected = r.toll_seen;
        local_history.clear();
        for (int i = 0; i < c.fresh; ++i) local_history.push_back(numbered("new", i));
        if (c.kept > 0) local_history.push_back(numbered("old", 0));  // seen before: not kept twice
        for (int i = 0; i < c.fresh; ++i) expected.push_back(numbered("new", i));
        if (expected.size() > kTollSeenKept) expected.erase(expected.begin(), expected.end() - kTollSeenKept);
        std::vector<Letter> none;
        email_toll_pass(inputs(), readers, none, r);
        EXPECT_EQ(r.toll_seen, expected) << c.kept << " + " << c.fresh;
    }
}
