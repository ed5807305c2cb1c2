// The print view's COM side against the stand-in runtime (tests/tools/webview2_runtime_standin_win.cpp,
// built beside this program): the print page goes in as a string, the script checks its body, the
// print carries the dialog's choices, and each print status gives its sentence.
#include "view/letter_view.h"
#include "view/letter_view_win.h"
#include "view/print_job.h"
#include "view/webview2_handler_win.h"
#include "view/webview2_print_view_win.h"

#include "view/standin_runtime_win.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using EntryFn = HRESULT(STDMETHODCALLTYPE*)(PCWSTR, PCWSTR, void*,
                                            ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

// Runs the thread's messages until `done` holds or 20 s pass (the stand-in answers from the loop).


class WebView2PrintViewTest : public ::testing::Test {
protected:
    // `status` holds the latest sentence given to the set_status hook, which is how the tests see
    // the outcome of a print.
    std::string log_path, status;
    // Holds one reference of its own, taken in the completion callback and given back in TearDown.
    ICoreWebView2Environment* environment = nullptr;
    HWND owner = nullptr;

    void SetUp() override {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        log_path = std::string(temp) + "qm_webview2_print_" + std::to_string(GetCurrentProcessId()) + ".log";
        // The log's name is the same for all tests in this process, so an old one has to go or its
        // lines would satisfy the searches of the next test.
        std::remove(log_path.c_str());
        _putenv_s("QM_WEBVIEW2_STANDIN_LOG", log_path.c_str());
        HMODULE standin = LoadLibraryW(L"qm_webview2_standin.dll");
        ASSERT_NE(standin, nullptr) << "the stand-in runtime is not beside the test program";
        auto entry = reinterpret_cast<EntryFn>(
            reinterpret_cast<void*>(GetProcAddress(standin, "CreateCoreWebView2EnvironmentWithOptions")));
        ASSERT_NE(entry, nullptr);
        auto* done = EnvironmentDone::make(IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                           [this](HRESULT hr, ICoreWebView2Environment* env) {
                                               // On failure the pointer stays null, so the wait
                                               // below runs out its time and its assertion fails.
                                               if (SUCCEEDED(hr) && env) {
                                                   // The argument is only lent for the length of the
                                                   // call; without this reference the environment could
                                                   // be gone when the print view uses it.
                                                   com_add_ref(env);
                                                   environment = env;
                                               }
                                           });
        ASSERT_EQ(entry(nullptr, L"C:\\unused", nullptr, done), S_OK);
        // Gives up the test's own reference before the answer has come. The callback runs later,
        // from the message loop, on the reference the runtime keeps.
        com_release(done);
        ASSERT_TRUE(pump_until([this] { return environment != nullptr; }));
        owner = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        set_view_windows(owner, nullptr);
        view_hooks.set_status = [this](const std::string& s) { status = s; };
        print_view = make_webview2_print_view(environment);
    }
    // Also runs when an assertion stopped SetUp halfway, hence the test on `owner`. The job and
    // the view go first, while the window and the environment they work with still exist; the hook
    // is cleared because it captured this fixture.
    void TearDown() override {
        print_job.reset();
        print_view.reset();
        view_hooks = LetterViewHooks{};
        set_view_windows(nullptr, nullptr);
        if (owner) DestroyWindow(owner);
        com_release(environment);
        // Environment variables belong to the whole process; setting them to empty removes them,
        // so a forced failure does not reach the next test.
        _putenv_s("QM_WEBVIEW2_STANDIN_FAIL", "");
        _putenv_s("QM_WEBVIEW2_STANDIN_PRINT_STATUS", "");
    }

    // One print from the dialog's choices to its last sentence.
    std::string print_once(const PrintJob& job) {
        // Cleared so that the sentence of an earlier print cannot pass for this one's.
        status.clear();
        start_print_job(job);
        // print_job becoming empty marks the end of the print. If that takes longer than 20 s, the
        // sentence so far is returned and the caller's comparison shows the failure.
        pump_until([this] { return !print_job; });
        return status;
    }
    std::string log() { return read_whole_file(log_path); }
};

PrintJob job_of(const wchar_t* printer, int copies, bool landscape) {
    PrintJob job;
    job.html = L"<!DOCTYPE html><html><body><pre>Hello</pre></body></html>";
    job.printer = printer;
    job.copies = copies;
    job.landscape = landscape;
    return job;
}

TEST_F(WebView2PrintViewTest, PrintsThePageWithTheDialogsChoices) {
    EXPECT_EQ(print_once(job_of(L"Office Printer", 3, true)), "Sent to the printer.");
    const std::string l = log();
    EXPECT_NE(l.find("v0 setting IsScriptEnabled 0"), std::string::npos) << l;
    EXPECT_NE(l.find("v0 setting AreDefaultContextMenusEnabled 0"), std::string::npos) << l;
    EXPECT_NE(l.find("v0 filter * 0"), std::string::npos) << l;
    EXPECT_NE(l.find("v0 navigate_to_string 00000000 <!DOCTYPE html><html><body><pre>Hello</pre>"), std::string::npos);
    EXPECT_NE(l.find("v0 navigation data: user=0 cancel=0"), std::string::npos) << l;
    EXPECT_NE(l.find("v0 script (document.body && document.body.innerHTML.length) || 0"), std::string::npos) << l;
    EXPECT_NE(l.find("v0 print 00000000 orientation=1 copies=3 printer=Office Printer backgrounds=1 header=0"),
              std::string::npos)
        << l;

    // The view is kept: the second print makes no second controller and prints the defaults.
    EXPECT_EQ(print_once(job_of(L"", 1, false)), "Sent to the printer.");
    // The log still holds the first print. The searches work because the second differs in
    // orientation, copies and printer, and because any "v1 " line would mean a second view was
    // made.
    const std::string again = log();
    EXPECT_EQ(again.find("v1 "), std::string::npos) << again;
    EXPECT_NE(again.find("v0 print 00000000 orientation=0 copies=1 printer= backgrounds=1 header=0"), std::string::npos)
        << again;
}

TEST_F(WebView2PrintViewTest, EachOutcomeGivesItsSentence) {
    // `fail` names a step and the error code it gives. An error in `print` reads as an unavailable
    // printer even with status 0, while one in `print_call` reads as a print that did not start.
    // The last row shows that the same view still prints after all these failures.
    const struct {
        const char* fail;
        const char* print_status;
        const char* sentence;
    } cases[] = {
        {"", "1", "That printer is not available."},
        {"", "2", "The printer did not start."},
        {"print=0x80004005", "0", "That printer is not available."},
        {"print_call=0x80004005", "0", "Printing did not start."},
        {"navigate_to_string=0x80070057", "0", "That email could not be printed."},
        {"", "0", "Sent to the printer."},
    };
    for (const auto& c : cases) {
        _putenv_s("QM_WEBVIEW2_STANDIN_FAIL", c.fail);
        _putenv_s("QM_WEBVIEW2_STANDIN_PRINT_STATUS", c.print_status);
        EXPECT_EQ(print_once(job_of(L"", 1, false)), c.sentence) << c.fail << " status " << c.print_status;
    }
    // An empty page is not printed.
    PrintJob empty = job_of(L"", 1, false);
    // The body's innerHTML has length 0, so the script's answer is 0 and the job ends before
    // printing.
    empty.html = L"<html><body></body></html>";
    EXPECT_EQ(print_once(empty), "That email could not be printed.");
}

TEST_F(WebView2PrintViewTest, CompletionsCalledTwicePrintOnce) {
    _putenv_s("QM_WEBVIEW2_STANDIN_TWICE", "1");
    EXPECT_EQ(print_once(job_of(L"", 2, false)), "Sent to the printer.");
    // The second answers came in the same turns of the loop as the first ones.
    const std::string l = log();
    size_t prints = 0;
    // Moving on by one character keeps the search from finding the same line again. Two print
    // lines would give 2, meaning the repeated answer had started another print.
    for (size_t at = l.find("v0 print "); at != std::string::npos; at = l.find("v0 print ", at + 1)) ++prints;
    EXPECT_EQ(prints, 1u) << l;
    EXPECT_EQ(l.find("v1 "), std::string::npos) << l;
    EXPECT_FALSE(print_job);
    // and the next print starts afresh
    _putenv_s("QM_WEBVIEW2_STANDIN_TWICE", "");
    EXPECT_EQ(print_once(job_of(L"", 1, true)), "Sent to the printer.");
}

TEST_F(WebView2PrintViewTest, AControllerThatFailsStopsThePrint) {
    _putenv_s("QM_WEBVIEW2_STANDIN_FAIL", "controller=0x80070005");
    EXPECT_EQ(print_once(job_of(L"", 1, false)), "Printing did not start.");
    // The two settings make different steps of creating the controller fail, yet both must end the
    // job with the same sentence and leave nothing behind that blocks the later print.
    _putenv_s("QM_WEBVIEW2_STANDIN_FAIL", "controller_call=0x80070005");
    EXPECT_EQ(print_once(job_of(L"", 1, false)), "Printing did not start.");
    // a later print tries again and succeeds
    _putenv_s("QM_WEBVIEW2_STANDIN_FAIL", "");
    EXPECT_EQ(print_once(job_of(L"", 1, false)), "Sent to the printer.");
}

}  // namespace
