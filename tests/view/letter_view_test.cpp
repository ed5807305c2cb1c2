/*
 * Checks what show_letter and the functions around it do with the selected letter: which page
 * reaches the browser view, when background work starts, and what its results change. The window,
 * the workers and the message queue are replaced through view_hooks and the browser by
 * FakeBackend, so a test fills live_letters, sets selected, calls show_letter and reads what was
 * recorded. Queued workers are counted but not run; their results are handed in through the apply
 * functions. The last two tests instead call run_body_fetch against an IMAP mailbox. Most state is
 * global, which is why SetUp begins by resetting it.
 */
#include "view/letter_view.h"

#include "view/attachment_strip.h"

#include "core/app_state.h"
#include "core/text_helpers.h"
#include "mail/imap_peers.h"
#include "mail/imap_folders.h"
#include "letters/toll_credits.h"
#include "view/letter_page.h"
#include "view/page_plain_text.h"
#include "view/remote_content.h"
#include "view/view_policy.h"

#include "core/state_test_util.h"
#include "support/expired_gmail_token.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

namespace {

// Records what the view was told; the test decides how its start ends.
class FakeBackend : public ViewBackend {
public:
    void start(void*, const std::wstring& data, const std::wstring&, const std::wstring&,
               std::function<void(ViewStartOutcome)> done) override {
        user_data = data;
        // Kept and not called here, so a test can act while the view is still starting and then
        // call pending with success or failure.
        pending = std::move(done);
    }
    bool navigate(const std::wstring& address) override {
        navigations.push_back(address);
        return true;
    }
    void set_visible(bool v) override { visible = v; }
    void set_bounds(int, int, int, int) override {}
    void set_background(uint32_t) override {}
    std::wstring user_data;
    std::function<void(ViewStartOutcome)> pending;
    std::vector<std::wstring> navigations;
    bool visible = false;
};

// Gives a test a folder named after it and emptied first, so that it does not meet the files of
// another test or of an earlier run.
std::string temp_root() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    auto dir = std::filesystem::temp_directory_path() / (std::string("qm-view-") + info->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

class ShowLetter : public testing::Test {
protected:
    // AnotherLettersPaymentReleasesNothing also calls this between its cases, so global state that
    // a later case must not inherit has to be cleared here. The members workers, posted and
    // selected are left as they are; that test sees to workers and selected itself.
    void SetUp() override {
#ifdef _WIN32
        _putenv_s("LOCALAPPDATA", temp_root().c_str());
#else
        setenv("LOCALAPPDATA", temp_root().c_str(), 1);
#endif
        view_state_run = LetterViewState{};
        clear_shown_attachments();
        verified_payments.clear();
        pending_payment_checks.clear();
        live_letters.clear();
        skrit_letters.clear();
        gone_credits.clear();
        skrit_mode = false;
        mail_wall = true;
        min_sats = 500;
        user = "alice";
        view_hooks = LetterViewHooks{};
        view_hooks.window_exists = [] { return true; };
        // The letter is looked up anew on each call, since live_letters may have moved its storage
        // in between. A negative index means that nothing is selected.
        view_hooks.selected_letter = [this]() -> Letter* {
            return selected < 0 ? nullptr : &live_letters[static_cast<size_t>(selected)];
        };
        view_hooks.box = [this] { return box; };
        view_hooks.show_panels = [this](bool h, bool t) {
            host_shown = h;
            text_shown = t;
        };
        view_hooks.set_text_box = [this](const std::string& t) { text_box = t; };
        view_hooks.set_status = [this](const std::string& t) { status = t; };
        view_hooks.save_state = [this] { ++saves; };
        view_hooks.wallet_ready = [] { return true; };
        // Keeps the body without running it and reports that the worker started. So workers.size()
        // counts the starts, and to the code under test the work goes on until a result is
        // applied.
        view_hooks.start_worker = [this](std::function<void()> body) {
            workers.push_back(std::move(body));
            return true;
        };
        view_hooks.post = [this](unsigned message, void* record) {
            posted.push_back({message, record});
            return true;
        };
    }
    // The hooks capture this fixture, so they are dropped before it is destroyed.
    void TearDown() override {
        view_hooks = LetterViewHooks{};
        view_state_run = LetterViewState{};
    }
    // The view takes over the backend; the plain pointer is kept for reading what was recorded.
    // With ready false the view stays in its starting state until the test calls pending.
    FakeBackend* start(bool ready) {
        auto backend = std::make_unique<FakeBackend>();
        FakeBackend* fake = backend.get();
        start_letter_view(std::move(backend), nullptr);
        if (ready) fake->pending(ViewStartOutcome{});
        return fake;
    }
    // Appends a letter whose attachments count as known, so a request for the list does not add to
    // the workers a test counts. The reference points into live_letters and is good until the next
    // add, which may move the letters; that is why tests set fields at once and use
    // live_letters[i] afterwards.
    Letter& add(const std::string& uid, const std::string& body) {
        Letter l = init_letter();
        l.uid = uid;
        l.message_id = "<" + uid + "@example.test>";
        l.subject = "Letter " + uid;
        l.from = "bob@example.test";
        l.body = body;
        l.attachments_known = true;  // the attachment list has its own tests
        live_letters.push_back(l);
        return live_letters.back();
    }
    int selected = -1, box = 0, saves = 0;
    bool host_shown = false, text_shown = false;
    std::string text_box, status;
    std::vector<std::function<void()>> workers;
    std::vector<std::pair<unsigned, void*>> posted;
};

const std::string kTx(64, 'a');

TEST_F(ShowLetter, PageIsWrittenOnceAndNavigatedWithAFreshNumber) {
    add("1", "<html><body><p>first</p></body></html>").body_fetched = true;
    add("2", "second").body_fetched = true;
    FakeBackend* fake = start(false);
    selected = 0;
    show_letter();  // the view is still starting: the page waits
    EXPECT_TRUE(fake->navigations.empty());
    // A successful start sends the waiting page by itself, with no second call to show_letter.
    fake->pending(ViewStartOutcome{});
    ASSERT_EQ(fake->navigations.size(), 1u);
    // The file name stays view.html from page to page, so the number is what makes a new page's
    // address differ from the last one.
    EXPECT_EQ(fake->navigations[0], internal_prefix() + L"view.html?n=1");
    EXPECT_TRUE(host_shown);
    EXPECT_FALSE(text_shown);
    std::ifstream in(view_page_folder() + "\\view.html", std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), {});
    // The file starts with the UTF-8 byte order mark; the rest is the built page, byte for byte.
    EXPECT_EQ(file, "\xEF\xBB\xBF" + build_letter_page(&live_letters[0]));

    show_letter();  // the same page again: not written, not reloaded
    EXPECT_EQ(fake->navigations.size(), 1u);
    selected = 1;
    show_letter();
    ASSERT_EQ(fake->navigations.size(), 2u);
    EXPECT_EQ(fake->navigations[1], internal_prefix() + L"view.html?n=2");
    EXPECT_EQ(view_state_run.current_page, fake->navigations[1]);
    // the page on screen may load; the one before it may not
    EXPECT_EQ(navigation_answer(fake->navigations[1], true, false, view_state_run.current_page), NavigationAnswer::go_ahead);
    EXPECT_EQ(navigation_answer(fake->navigations[0], true, false, view_state_run.current_page), NavigationAnswer::cancel);

    // Hiding the view forgets last_page. Without that, letter 2 would count as already on screen
    // and the third navigation would not come.
    selected = -1;
    show_letter();  // nothing selected: hidden, and the next showing loads again
    EXPECT_FALSE(fake->visible);
    EXPECT_FALSE(host_shown);
    EXPECT_TRUE(view_state_run.last_page.empty());
    selected = 1;
    show_letter();
    EXPECT_EQ(fake->navigations.size(), 3u);
}

TEST_F(ShowLetter, NoRuntimeShowsTheCodeAndTheLetterAsText) {
    add("1", "<html><head><style>p{}</style></head><body><p>Hello there</p></body></html>").body_fetched = true;
    selected = 0;
    // The letter is selected before the start, so the failure itself puts it into the text box,
    // with no call to show_letter. The error code appears in the status in hex.
    start_letter_view(std::make_unique<NoRuntimeBackend>(0x8007007E), nullptr);
    EXPECT_TRUE(view_state_run.failed);
    EXPECT_EQ(status, "Pictures need the Edge WebView2 runtime (8007007E).");
    EXPECT_TRUE(text_shown);
    EXPECT_FALSE(host_shown);
    EXPECT_NE(text_box.find("Hello there"), std::string::npos);
    EXPECT_EQ(text_box.find("p{}"), std::string::npos);
    EXPECT_NE(text_box.find("Letter 1"), std::string::npos);  // the header block above it
    // the header block reads as its lines, the sender's address and the date included
    live_letters[0].from = "Ada Lovelace <ada@example.test>";
    live_letters[0].date = "Tue, 02 Jan 2024 09:05:03 +0000";
    show_letter();
    EXPECT_NE(text_box.find("From Ada Lovelace <ada@example.test>\nTo "), std::string::npos) << text_box;
    EXPECT_NE(text_box.find("\nTue, 02 Jan 2024 09:05:03 +0000\n"), std::string::npos) << text_box;
    // a letter that is text shows exactly the page's text
    live_letters[0].body = "Plain words.";
    show_letter();
    EXPECT_EQ(text_box, page_to_plain_text(build_letter_page(&live_letters[0])));
}

TEST_F(ShowLetter, ViewEventsAreCarriedOut) {
    add("1", "x").body_fetched = true;
    selected = 0;
    FakeBackend* fake = start(true);
    show_letter();
    ASSERT_EQ(fake->navigations.size(), 1u);
    std::vector<std::wstring> opened;
    view_hooks.open_in_shell = [&](const std::wstring& u) { opened.push_back(u); };
    // The page on screen may load, so the answer is true. Both outside addresses are refused in
    // the view; the one with true as its last argument is opened in the shell instead, while the
    // redirect, with false there, goes nowhere.
    EXPECT_TRUE(on_view_navigation(fake->navigations[0], true, false));
    EXPECT_FALSE(on_view_navigation(L"https://example.test/", true, true));
    EXPECT_FALSE(on_view_navigation(L"https://example.test/redirect", true, false));
    EXPECT_EQ(opened, std::vector<std::wstring>{L"https://example.test/"});
    // The program's own addresses become posted messages. Pictures as a navigation posts the first
    // and calendar as a new window the second; pictures asked for as a new window adds none, so
    // these three calls leave two messages.
    EXPECT_FALSE(on_view_navigation(from_utf8(pictures_address()), true, true));
    on_view_new_window(from_utf8(calendar_address()), true, true);
    on_view_new_window(from_utf8(pictures_address()), true, true);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].first, kShowPicturesMessage);
    EXPECT_EQ(posted[1].first, kAddCalendarMessage);
}

TEST_F(ShowLetter, ControllerFailureAndUnwritablePage) {
    add("1", "x").body_fetched = true;
    selected = 0;
    FakeBackend* fake = start(false);
    fake->pending(ViewStartOutcome{ViewStartOutcome::Stage::no_controller, 1});
    EXPECT_EQ(status, "The letter view did not start.");
    EXPECT_TRUE(text_shown);

    // A new state lets the view start again after the failure above. The folder named view.html
    // makes writing the page fail; then nothing is navigated and the counter stays at 0, so a page
    // that was not written uses up no number.
    view_state_run = LetterViewState{};
    fake = start(true);
    std::filesystem::remove_all(view_page_folder());
    std::filesystem::create_directories(view_page_folder() + "\\view.html");  // a folder where the file goes
    live_letters[0].body = "y";
    show_letter();
    EXPECT_EQ(status, "Could not open the letter.");
    EXPECT_TRUE(fake->navigations.empty());
    EXPECT_EQ(view_state_run.page_counter, 0);
}

TEST_F(ShowLetter, BodyFetchStartsOnceAndOnlyWhenNeeded) {
    // Letter 7 has no body and is fetched once although it is shown twice. Letter 8 already holds
    // a whole document and needs nothing. Letter 9, a sent copy without a body, is fetched too,
    // which makes two workers.
    add("7", "");
    add("8", "<html><body>whole</body></html>");
    Letter& sent = add("9", "");
    sent.sent_copy = true;
    start(true);
    selected = 0;
    show_letter();
    show_letter();
    EXPECT_EQ(workers.size(), 1u);  // one fetch per letter and run
    selected = 1;
    show_letter();
    EXPECT_EQ(workers.size(), 1u);  // its body came down whole
    selected = 2;
    show_letter();
    EXPECT_EQ(workers.size(), 2u);
}

TEST_F(ShowLetter, AttachmentChipsFollowTheLetterOnScreen) {
    Letter& mail = add("7", "<html><body>whole</body></html>");
    // Undoes what add set, as the list is asked for only while it is unknown.
    mail.attachments_known = false;
    int layouts = 0;
    view_hooks.layout = [&layouts] { ++layouts; };
    view_hooks.action_strip_empty = [] { return false; };  // the action bar is already laid out
    start(true);
    selected = 0;
    show_letter();
    ASSERT_EQ(workers.size(), 1u);  // the list is asked for once per letter and run
    // The flag is already true although the worker has not run: it is set when the request is
    // made, and that keeps the next showing from asking again.
    EXPECT_TRUE(live_letters[0].attachments_known);
    show_letter();
    EXPECT_EQ(workers.size(), 1u);

    live_letters[0].attachments = {Attachment{"2", "a.pdf", "application/pdf", "base64", 10}};
    show_letter();
    EXPECT_EQ(shown_attachments.size(), 1u);
    // Taken while the chip is on screen, so the check below counts just the layout caused by the
    // strip going empty.
    const int before = layouts;
    box = 3;  // the Sent box shows no chips
    show_letter();
    EXPECT_TRUE(shown_attachments.empty());
    EXPECT_EQ(layouts, before + 1);
    box = 0;
    show_letter();
    selected = -1;  // nothing selected empties the strip again
    show_letter();
    EXPECT_TRUE(shown_attachments.empty());
}

TEST_F(ShowLetter, PaymentCacheReleaseAndOneLookupPerTxid) {
    // The payment line gives both the amount and the txid, and show_letter reads them into the
    // letter. The 600 sats are above the 500 of min_sats, so the payment is large enough to
    // release a letter.
    Letter& held = add("1", "Hi.\r\nPaid 600 sats. " + kTx);
    held.held = true;
    held.body_fetched = true;
    Letter& twin = add("2", "Again.\r\nPaid 600 sats. " + kTx);
    twin.held = true;
    twin.body_fetched = true;
    twin.pay_tx = kTx;  // read when it was listed
    twin.pay_sats = 600;
    start(true);
    selected = 0;
    show_letter();
    EXPECT_EQ(live_letters[0].pay_tx, kTx);
    ASSERT_EQ(workers.size(), 1u);  // the lookup
    show_letter();
    EXPECT_EQ(workers.size(), 1u);  // not twice while it runs

    // the explorer found 600 sats to this wallet: one letter is released, not both
    apply_payment_check_result(new PaymentCheckResult{kTx, 600, true}, {&live_letters});
    EXPECT_FALSE(live_letters[0].held);
    EXPECT_TRUE(live_letters[1].held);
    // The amount is recorded for the letter that stays held as well, which is why showing it below
    // starts no lookup.
    EXPECT_EQ(live_letters[1].pay_real, 600);
    EXPECT_GT(saves, 0);
    selected = 1;
    show_letter();
    EXPECT_TRUE(live_letters[1].held);  // the cache does not release it either
    EXPECT_EQ(workers.size(), 1u);      // and a known amount is not looked up again

    // a pinned letter stays held whatever was paid
    Letter& pinned = add("3", "Paid 900 sats. " + std::string(64, 'b'));
    pinned.held = pinned.pinned = pinned.body_fetched = true;
    // With the amount already in this cache, showing the letter is enough to set pay_real to 900;
    // no lookup result has to arrive.
    verified_payments.push_back({std::string(64, 'b'), 900});
    selected = 2;
    show_letter();
    EXPECT_EQ(live_letters[2].pay_real, 900);
    EXPECT_TRUE(live_letters[2].held);
}

// A txid credits one letter on every path: one the toll pass matched by amount, the letter view
// released, or a Skrit letter got is never the payment of a stranger's letter that names it, even
// after that letter was deleted for good.
TEST_F(ShowLetter, AnotherLettersPaymentReleasesNothing) {
    struct Case {
        const char* name;
        bool skrit;    // the credited letter is a Skrit letter
        bool by_view;  // released by this view before
        bool deleted;  // the credited letter is gone from every list since
    };
    const Case cases[] = {{"toll pass", false, false, false},     {"view", false, true, false},
                          {"skrit inbox", true, false, false},    {"toll pass, deleted", false, false, true},
                          {"view, deleted", false, true, true},   {"skrit inbox, deleted", true, false, true}};
    for (const Case& c : cases) {
        // The cases share one fixture object, so the set-up is repeated by hand to clear the lists
        // of the case before. It does not touch workers, hence the separate clear.
        SetUp();
        workers.clear();
        Letter payer = init_letter();
        payer.message_id = "<payer@example.test>";
        payer.uid = "7";
        payer.paid = kTx;  // the payment that released it; its own text names no txid
        payer.released = c.by_view;
        if (c.skrit) {
            payer.folder = "skrit";
            skrit_letters.push_back(payer);
        } else {
            live_letters.push_back(payer);
        }
        if (c.deleted) {
            // The credits have to be read while the payer is still listed; after the two clears
            // nothing in the lists would show that kTx was used.
            const std::vector<GoneCredit> before = stored_credits();
            live_letters.clear();
            skrit_letters.clear();
            keep_credits_of_gone_letters(before);
        }
        Letter& stranger = add("8", "Hello.\r\nPaid 600 sats. " + kTx);
        stranger.held = true;
        stranger.body_fetched = true;
        start(true);
        // The stranger was added last: index 1 behind a live payer, 0 when the payer is a Skrit
        // letter or deleted.
        selected = static_cast<int>(live_letters.size()) - 1;
        show_letter();
        // The lookup starts even though the txid is taken, because the stranger's own pay_real is
        // still unknown. The earlier credit blocks the release, not the question.
        ASSERT_EQ(workers.size(), 1u) << c.name;
        apply_payment_check_result(new PaymentCheckResult{kTx, 600, true}, {&live_letters, &skrit_letters});
        const Letter& after = live_letters.back();
        EXPECT_TRUE(after.held) << c.name;
        EXPECT_FALSE(after.released) << c.name;
        EXPECT_TRUE(after.paid.empty()) << c.name;
        EXPECT_EQ(after.pay_real, 600) << c.name;  // known, and shown as another letter's payment
        EXPECT_NE(view_state_run.last_page.find("That payment went with another letter"), std::string::npos) << c.name;
        TearDown();
    }
}

// The letter the view releases is recorded as paid by that txid, so the toll pass and every later
// letter see it taken.
TEST_F(ShowLetter, ReleaseRecordsThePayment) {
    Letter& held = add("1", "Paid 600 sats. " + kTx);
    held.held = true;
    held.body_fetched = true;
    // With the payment cached beforehand, show_letter releases the letter without waiting for a
    // lookup. The page it shows already has the paid notice, so the release must come before the
    // page is built.
    verified_payments.push_back({kTx, 600});
    start(true);
    selected = 0;
    show_letter();
    EXPECT_FALSE(live_letters[0].held);
    EXPECT_EQ(live_letters[0].paid, kTx);
    EXPECT_NE(view_state_run.last_page.find("600 sats was sent with this"), std::string::npos);
}

// A held Skrit letter is paid only by its own transaction or amount: a payment line in its text,
// even naming a real payment to this wallet, releases nothing.
TEST_F(ShowLetter, SkritLetterIsNotReleasedByItsText) {
    Letter& s = add("", "Paid 600 sats. " + kTx);
    s.folder = "skrit";
    s.message_id = std::string(64, 'c');
    s.held = true;
    // This cached payment releases an ordinary letter with the same text, as
    // ReleaseRecordsThePayment shows; here the folder makes the difference.
    verified_payments.push_back({kTx, 600});
    start(true);
    selected = 0;
    show_letter();
    EXPECT_TRUE(live_letters[0].held);
    EXPECT_TRUE(live_letters[0].pay_tx.empty());
    EXPECT_TRUE(live_letters[0].paid.empty());
    live_letters[0].pay_tx = kTx;  // read from its text by an older version
    apply_payment_check_result(new PaymentCheckResult{kTx, 600, true}, {&live_letters});
    EXPECT_TRUE(live_letters[0].held);
}

TEST_F(ShowLetter, LookupsThatAreNotDue) {
    Letter& bad = add("1", "");
    bad.pay_tx = "not-hex";
    bad.body_fetched = true;
    start(true);
    selected = 0;
    show_letter();
    EXPECT_TRUE(workers.empty());  // a txid that is not hex is never asked for
    live_letters[0].pay_tx = kTx;
    // Without a ready wallet no lookup starts, and pay_real stays at 0, which still means unknown,
    // so a later showing can try again.
    view_hooks.wallet_ready = [] { return false; };
    show_letter();
    EXPECT_TRUE(workers.empty());
    EXPECT_EQ(live_letters[0].pay_real, 0);
    // a failed lookup frees the txid for the next showing
    view_hooks.wallet_ready = [] { return true; };
    show_letter();
    ASSERT_EQ(workers.size(), 1u);
    // The false says that the lookup failed. The first start is still counted in workers, so 2
    // below means one new lookup.
    apply_payment_check_result(new PaymentCheckResult{kTx, 0, false}, {&live_letters});
    show_letter();
    EXPECT_EQ(workers.size(), 2u);
}

TEST_F(ShowLetter, SkritLetterIsReadAtOnce) {
    Letter& s = add("", "A Skrit letter.");
    s.folder = "skrit";
    start(true);
    selected = 0;
    show_letter();
    // Showing a Skrit letter is enough to mark it read: its text is already here, so there is no
    // fetch to wait for, and the change is saved once.
    EXPECT_FALSE(live_letters[0].unread);
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(workers.empty());
}

TEST_F(ShowLetter, BodyResultGoesOnlyToItsLetter) {
    add("5", "");
    // The same UID as the first letter but in another folder. IMAP numbers messages folder by
    // folder, so a result has to be matched by its folder and account as well.
    Letter& other = add("5", "theirs");
    other.folder = "Work";
    other.body_fetched = true;
    start(true);
    selected = 0;
    auto* result = new BodyFetchResult{"mine", "5", "INBOX", "alice", true, true, "my text part"};
    apply_body_fetch_result(result, {&live_letters});
    EXPECT_EQ(live_letters[0].text_part, "my text part");
    EXPECT_EQ(live_letters[1].text_part, "");
    EXPECT_EQ(live_letters[0].body, "mine");
    EXPECT_FALSE(live_letters[0].unread);
    EXPECT_EQ(live_letters[1].body, "theirs");
    // another account's result touches nothing
    apply_body_fetch_result(new BodyFetchResult{"x", "5", "Work", "bob", true, false, ""}, {&live_letters});
    EXPECT_EQ(live_letters[1].body, "theirs");
    // When a fetch fails, the text field holds the error message; it goes to the status line and
    // leaves the letter's body as it was.
    apply_body_fetch_result(new BodyFetchResult{"That letter has no id.", "5", "Work", "alice", false, false, ""},
                            {&live_letters});
    EXPECT_EQ(status, "That letter has no id.");
    EXPECT_EQ(live_letters[1].body, "theirs");
}

TEST_F(ShowLetter, BodyWorkerMarksSeenOnTheServer) {
    QM_REQUIRE_PEERS();
    MailSettings s = own_mailbox();
    ImapSession session;
    ASSERT_EQ(imap_open(s, session), "");
    std::string reply;
    // Flags whatever is in the mailbox as deleted and expunges it, so that the search further down
    // finds just the message appended here.
    imap_command(session, "SELECT INBOX", reply);
    imap_command(session, "STORE 1:* +FLAGS.SILENT (\\Deleted)", reply);
    imap_command(session, "EXPUNGE", reply);
    const std::string message = "From: bob@example.test\r\nSubject: seen\r\nMessage-ID: <s1@example.test>\r\n\r\nRead me.\r\n";
    // The number in braces is the size of the message in bytes, by which the server knows where
    // the literal ends.
    ASSERT_EQ(imap_command(session, "APPEND INBOX {" + std::to_string(message.size()) + "}\r\n" + message, reply), "");
    // Selecting again gives the UIDVALIDITY. A UID names the same message only for as long as this
    // number does not change.
    imap_command(session, "SELECT INBOX", reply);
    const uint64_t validity = uid_validity_of(reply);
    ASSERT_NE(validity, 0u);
    ASSERT_EQ(imap_command(session, "UID SEARCH ALL", reply), "");
    const std::vector<uint64_t> uids = parse_search_reply(reply);
    ASSERT_EQ(uids.size(), 1u);
    const std::string uid = std::to_string(uids[0]);

    // With false for the mark, the body is read but the message must remain unseen on the server,
    // which the search confirms.
    std::unique_ptr<BodyFetchResult> peek(run_body_fetch(BodyFetchJob{uid, "INBOX", s, false}));
    ASSERT_TRUE(peek->ok) << peek->text;
    EXPECT_FALSE(peek->marked_seen);
    imap_command(session, "UID SEARCH SEEN", reply);
    EXPECT_TRUE(parse_search_reply(reply).empty());

    // a folder renumbered since the letter was listed: its UID may name another letter now
    std::unique_ptr<BodyFetchResult> stale(run_body_fetch(BodyFetchJob{uid, "INBOX", s, true, validity + 1}));
    // A validity one higher than the real one must fail the fetch and leave the flags alone, so a
    // message that merely has the same UID is not marked as read.
    EXPECT_FALSE(stale->ok);
    EXPECT_EQ(stale->text, kFolderRenumbered);
    EXPECT_FALSE(stale->marked_seen);
    imap_command(session, "UID SEARCH SEEN", reply);
    EXPECT_TRUE(parse_search_reply(reply).empty());

    std::unique_ptr<BodyFetchResult> result(run_body_fetch(BodyFetchJob{uid, "INBOX", s, true, validity}));
    ASSERT_TRUE(result->ok) << result->text;
    EXPECT_EQ(result->text, "Read me.");
    EXPECT_TRUE(result->marked_seen);
    // The worker was given settings and not this session, so it set the flag over a connection of
    // its own. NOOP gives this session a chance to learn of the change before it searches.
    imap_command(session, "NOOP", reply);
    imap_command(session, "UID SEARCH SEEN", reply);
    EXPECT_EQ(parse_search_reply(reply), uids);

    // A UID that is not in the folder counts as a failure with a message to show, not as a letter
    // with an empty body.
    std::unique_ptr<BodyFetchResult> missing(run_body_fetch(BodyFetchJob{"999999", "INBOX", s, true}));
    EXPECT_FALSE(missing->ok);
    EXPECT_FALSE(missing->text.empty());
}

TEST(BodyFetchWorker, AnExpiredGmailTokenIsRefreshedAndKeptBeforeTheLogin) {
    QM_REQUIRE_PEERS();
    // Declared first and so destroyed last, which keeps the fresh state in place for the token
    // helper and the result below.
    FreshStateRoot state;
    MailSettings s = dovecot();
    std::string uid;
    {
        // The ordinary settings are used to find a UID. Whichever message comes first will do, as
        // the test is about the sign-in and not the text.
        ImapSession session;
        ASSERT_EQ(imap_open(s, session), "");
        std::string reply;
        imap_command(session, "SELECT INBOX", reply);
        ASSERT_EQ(imap_command(session, "UID SEARCH ALL", reply), "");
        const std::vector<uint64_t> uids = parse_search_reply(reply);
        ASSERT_FALSE(uids.empty());
        uid = std::to_string(uids[0]);
    }
    ExpiredGmailToken gmail("alice");
    // These settings start out with an expired token, so a good result means it was refreshed
    // before the login; the last line then checks that the new one was stored too.
    BodyFetchJob job{uid, "INBOX", gmail.settings(s), false, 0, gmail.sign_in()};
    std::unique_ptr<BodyFetchResult> result(run_body_fetch(job));
    EXPECT_TRUE(result->ok) << result->text;
    gmail.expect_refreshed_and_stored();
}

}  // namespace
