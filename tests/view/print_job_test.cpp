/*
 * Checks printing from a letter's body to the printer's answer. A letter is first turned into a
 * page or refused with a sentence; a job then waits for the print view, loads its page, asks for
 * the body's length by script and prints. The job, the view and the status hook are globals, so
 * the fixture rebuilds them for each test. A fake view keeps the callbacks it is given, and the
 * tests call them, and the view's events, in the order a real run would.
 */
#include "view/print_job.h"

#include "view/letter_view.h"
#include "view/print_page.h"
#include "view/remote_content.h"

#include <gtest/gtest.h>

namespace {

// The body is marked as fetched so that the loading check passes; tests of that check clear the
// flag themselves.
Letter letter_with(const std::string& body, const std::string& folder = "") {
    Letter l = init_letter();
    l.uid = "5";
    l.message_id = "<p5@example.test>";
    l.folder = folder;
    l.body = body;
    l.body_fetched = true;
    return l;
}

TEST(PrintPage, WhatEachKindOfBodyPrintsAs) {
    // An empty page is the sign for nothing to print, which print_refusal reports as an email with
    // no body.
    EXPECT_EQ(build_print_page(letter_with(" \r\n\t\n ")), "");

    // Blanks around the text are trimmed, so the label ends the text once its line end is gone and
    // still turns bold. The bracket is escaped while the bold tags are not, so the page shows one
    // as text and the other as markup.
    const std::string text = build_print_page(letter_with("  a < b\r\nFrom bob@example.test Email\n"));
    EXPECT_EQ(text.rfind("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>html,body{margin:0;", 0), 0u);
    EXPECT_NE(text.find("<body><pre>a &lt; b\r\nFrom bob@example.test <b>Email</b></pre></body></html>"),
              std::string::npos);

    const std::string fragment = build_print_page(letter_with("<div>Hello <b>you</b></div>"));
    EXPECT_NE(fragment.find("<body><div>Hello <b>you</b></div></body>"), std::string::npos);

    // The refresh would send the page elsewhere as soon as it loaded; cleaning drops it and puts
    // in a doctype and charset.
    const std::string own = "<html><head><meta http-equiv=\"refresh\" content=\"0;url=https://x.test/\"></head>"
                            "<body>Hi</body></html>";
    const std::string page = build_print_page(letter_with(own));
    // its own document, cleaned: no white page of the program's around it
    EXPECT_EQ(page, "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>Hi</body></html>");

    // a Skrit letter is cleaned first; quoted-printable bodies are decoded
    const std::string skrit = build_print_page(letter_with("<div>ok<script>alert(1)</script></div>", "skrit"));
    EXPECT_EQ(skrit.find("script"), std::string::npos);
    EXPECT_NE(skrit.find("ok"), std::string::npos);
    // The two escapes become the two bytes of one letter, and the = at the line's end vanishes
    // together with its line break.
    EXPECT_EQ(printable_body(letter_with("caf=C3=A9 =\r\nnext")), "caf\xc3\xa9 next");
}

// Records what the job asked of the print view; the test plays its answers.
class FakePrintView : public PrintView {
public:
    bool ready() const override { return is_ready; }
    bool starting() const override { return is_starting; }
    // Only an accepted request marks the view as starting. That flag keeps a second job from
    // asking again, and a refused start leaves it clear.
    Start start() override {
        ++starts;
        if (start_answer == Start::asked) is_starting = true;
        return start_answer;
    }
    // The page is recorded even when the answer is false, and no completion event follows by
    // itself: a test has to report it.
    bool navigate_to_string(const std::wstring& html) override {
        loaded.push_back(html);
        return navigate_ok;
    }
    // The callback is held rather than run, so a test chooses when the script answers and with
    // what length.
    void run_body_length_script(std::function<void(bool, const std::string&)> done) override {
        script_done = std::move(done);
    }
    // Returning false means printing never began, so the job has to end on that value, without
    // waiting for the callback.
    bool print(const PrintJob& job, std::function<void(PrintOutcome)> done) override {
        printed_copies = job.copies;
        print_done = std::move(done);
        return print_ok;
    }
    bool is_ready = false, is_starting = false, navigate_ok = true, print_ok = true;
    Start start_answer = Start::asked;
    int starts = 0, printed_copies = 0;
    std::vector<std::wstring> loaded;
    std::function<void(bool, const std::string&)> script_done;
    std::function<void(PrintOutcome)> print_done;
};

class PrintJobs : public testing::Test {
protected:
    void SetUp() override {
        view_hooks = LetterViewHooks{};
        view_hooks.set_status = [this](const std::string& t) { status = t; };
        auto v = std::make_unique<FakePrintView>();
        // The raw pointer is taken before the move, which empties v. print_view owns the fake from
        // then on, so fake dangles once print_view is reset or replaced.
        fake = v.get();
        print_view = std::move(v);
        print_job.reset();
    }
    // The status hook captures this fixture, so it has to be cleared before the fixture is
    // destroyed; otherwise a later status would be written into a dead object.
    void TearDown() override {
        print_view.reset();
        print_job.reset();
        view_hooks = LetterViewHooks{};
    }
    static PrintJob job(const wchar_t* html, int copies = 1) {
        PrintJob j;
        j.html = html;
        j.copies = copies;
        return j;
    }
    FakePrintView* fake = nullptr;
    std::string status;
};

TEST_F(PrintJobs, ChecksBeforeTheDialogInTheirOrder) {
    std::string page;
    // Starts as true, so the first false below shows that the call wrote it.
    bool remote = true;
    EXPECT_EQ(print_refusal(nullptr, {}, page, remote), "Select an email.");
    Letter l = letter_with("Hello");
    l.body_fetched = false;
    EXPECT_EQ(print_refusal(&l, {}, page, remote), "That email is still loading.");
    for (const char* folder : {"skrit", "draft"}) {  // these hold their body from the start
        Letter own = letter_with("Hello", folder);
        own.body_fetched = false;
        EXPECT_EQ(print_refusal(&own, {}, page, remote), "") << folder;
    }
    Letter blank = letter_with("  \n");
    EXPECT_EQ(print_refusal(&blank, {}, page, remote), "That email has no body to print.");
    Letter ok = letter_with("Hello");
    EXPECT_EQ(print_refusal(&ok, {}, page, remote), "");
    EXPECT_FALSE(remote);
    EXPECT_NE(page.find("Hello"), std::string::npos);
    // The set holds the keys of letters whose remote content may load; with this letter's key in
    // it, remote turns true.
    EXPECT_EQ(print_refusal(&ok, {letter_key(ok)}, page, remote), "");
    EXPECT_TRUE(remote);
    ok.held = true;  // a held letter never loads remote content
    EXPECT_EQ(print_refusal(&ok, {letter_key(ok)}, page, remote), "");
    EXPECT_FALSE(remote);

    print_job = std::make_unique<PrintJob>();
    EXPECT_EQ(print_refusal(&ok, {}, page, remote), "");  // an idle job is replaced
    // The printing flag, not the mere existence of a job, is what refuses a new one.
    print_job->printing = true;
    EXPECT_EQ(print_refusal(&ok, {}, page, remote), "Already printing.");
}

// The first job asks the view to start. The second arrives while it is starting, takes the first
// one's place and asks nothing, so when the view is ready a single page is loaded, with the second
// job's 3 copies.
TEST_F(PrintJobs, TwoQuickPrintsBeforeTheViewExistsPrintTheSecondOnce) {
    start_print_job(job(L"first"));
    EXPECT_EQ(status, "Printing.");
    start_print_job(job(L"second", 3));
    EXPECT_EQ(fake->starts, 1);  // the view is still starting
    // The fake does not change its own state, so both flags are set before the creation event,
    // whose handler goes on to load the page.
    fake->is_starting = false;
    fake->is_ready = true;
    on_print_view_created(true);
    ASSERT_EQ(fake->loaded, std::vector<std::wstring>{L"second"});
    on_print_navigation_completed(true);
    ASSERT_TRUE(fake->script_done);
    // A length above zero means the page has something on it, and printing starts inside this very
    // call.
    fake->script_done(true, "120");
    EXPECT_TRUE(print_job->printing);
    EXPECT_EQ(fake->printed_copies, 3);
    // while it prints a new job is not started
    std::string page;
    bool remote = false;
    Letter l = letter_with("Hello");
    EXPECT_EQ(print_refusal(&l, {}, page, remote), "Already printing.");
    // The outcome both sets the last status and frees the job, so print_job must not be read after
    // it.
    fake->print_done(PrintOutcome::succeeded);
    EXPECT_EQ(status, "Sent to the printer.");
    EXPECT_FALSE(print_job);
}

TEST_F(PrintJobs, EveryFailureEndsTheJobWithItsSentence) {
    struct Case {
        const char* name;
        std::function<void(FakePrintView&)> play;
        std::string status;
    };
    // Each case plays the events up to the step that fails and stops there. The sentence depends
    // on the step: trouble with the page says the email could not be printed, a view or print call
    // that does not begin says printing did not start, and the last two come from the printer's
    // own outcome.
    const Case cases[] = {
        {"view not created",
         [](FakePrintView&) { on_print_view_created(false); }, "Printing did not start."},
        {"page not loaded",
         [](FakePrintView& f) {
             f.is_ready = true;
             f.navigate_ok = false;
             on_print_view_created(true);
         },
         "That email could not be printed."},
        {"navigation failed",
         [](FakePrintView& f) {
             f.is_ready = true;
             on_print_view_created(true);
             on_print_navigation_completed(false);
         },
         "That email could not be printed."},
        {"empty page",
         [](FakePrintView& f) {
             f.is_ready = true;
             on_print_view_created(true);
             on_print_navigation_completed(true);
             // The script succeeds here, but a body of length 0 would print a blank sheet, so the
             // job ends as a failure.
             f.script_done(true, "0");
         },
         "That email could not be printed."},
        {"no print interfaces",
         [](FakePrintView& f) {
             f.is_ready = true;
             f.print_ok = false;
             on_print_view_created(true);
             on_print_navigation_completed(true);
             f.script_done(true, "12");
         },
         "Printing did not start."},
        {"printer unavailable",
         [](FakePrintView& f) {
             f.is_ready = true;
             on_print_view_created(true);
             on_print_navigation_completed(true);
             f.script_done(true, "12");
             f.print_done(PrintOutcome::printer_unavailable);
         },
         "That printer is not available."},
        {"other print error",
         [](FakePrintView& f) {
             f.is_ready = true;
             on_print_view_created(true);
             on_print_navigation_completed(true);
             f.script_done(true, "12");
             f.print_done(PrintOutcome::other_error);
         },
         "The printer did not start."},
    };
    for (const Case& c : cases) {
        // Run by hand to give each case a fresh view and no job. It replaces the fake, so the
        // pointer is read again afterwards, when the case is played.
        SetUp();
        start_print_job(job(L"page"));
        c.play(*fake);
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_FALSE(print_job) << c.name;
    }
    // the view's creation refused at once, or its window not made
    const std::pair<PrintView::Start, const char*> refusals[] = {
        {PrintView::Start::failed, "Printing did not start."},
        {PrintView::Start::no_window, "That email could not be printed."}};
    for (const auto& [answer, sentence] : refusals) {
        SetUp();
        // Has to be set before the job starts, since the refusal comes back from start itself and
        // no creation event follows.
        fake->start_answer = answer;
        start_print_job(job(L"page"));
        EXPECT_EQ(status, sentence);
        EXPECT_FALSE(print_job);
    }
    // without a print view at all
    print_view.reset();
    start_print_job(job(L"page"));
    EXPECT_EQ(status, "Printing did not start.");
    EXPECT_FALSE(print_job);
}

TEST(PrintJobNavigation, OnlyTheLoadedStringAndAboutPages) {
    // The first argument is matched by its beginning, whatever its case. A false second argument
    // refuses even an about page, and text shorter than the prefix, such as "dat", is no match.
    EXPECT_TRUE(print_navigation_allowed(L"data:text/html;charset=utf-8,%3Chtml", true));
    EXPECT_TRUE(print_navigation_allowed(L"ABOUT:blank", true));
    EXPECT_FALSE(print_navigation_allowed(L"https://example.test/", true));
    EXPECT_FALSE(print_navigation_allowed(L"file:///C:/x.html", true));
    EXPECT_FALSE(print_navigation_allowed(L"about:blank", false));
    EXPECT_FALSE(print_navigation_allowed(L"dat", true));
}

}  // namespace
