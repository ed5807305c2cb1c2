/*
 * Checks the decisions the letter view takes on an address: whether a navigation goes ahead, is
 * cancelled, or is cancelled and turned into an action, what a new window request leads to, and
 * whether a resource may load. The answers depend on the address, on whether it could be read, and
 * on who or what asked for it. The pictures and calendar links are fetched from the same functions
 * that build them for the page, so the tests compare against the real tokens.
 */
#include "view/view_policy.h"

#include "core/text_helpers.h"
#include "view/remote_content.h"

#include <gtest/gtest.h>

namespace {

using A = NavigationAnswer;

// Stands for the page on screen. The number in its query counts in the comparison, so n=2 is
// refused while n=3 is shown.
const std::wstring kPage = internal_prefix() + L"view.html?n=3";

TEST(ViewPolicy, AddressKinds) {
    EXPECT_TRUE(is_internal_url(internal_prefix() + L"view.html"));
    EXPECT_TRUE(is_internal_url(L"HTTPS://PENNART.PAGE/x"));
    EXPECT_TRUE(is_internal_url(L"About:blank"));
    EXPECT_TRUE(is_internal_url(L"data:text/plain,x"));
    // The internal host must end where the prefix ends; a longer host that merely begins with the
    // same letters is an outside address.
    EXPECT_FALSE(is_internal_url(L"https://pennart.page.evil.test/"));
    EXPECT_FALSE(is_internal_url(L"file:///C:/x"));
    EXPECT_TRUE(is_shell_url(L"MAILTO:ann@example.test"));
    EXPECT_TRUE(is_shell_url(L"http://example.test/"));
    EXPECT_FALSE(is_shell_url(L"javascript:alert(1)"));
    EXPECT_FALSE(is_shell_url(L"file:///C:/Windows/notepad.exe"));
}

TEST(ViewPolicy, Navigation) {
    const std::wstring pictures = from_utf8(pictures_address());
    const std::wstring calendar = from_utf8(calendar_address());
    std::wstring other_token = pictures;
    // Changes only the last digit, and picks a digit that surely differs: a final 0 becomes 1,
    // anything else becomes 0. The length and the rest of the address stay right.
    other_token.back() = other_token.back() == L'0' ? L'1' : L'0';
    std::wstring upper_pictures = pictures;
    // Capitals must not match: the pictures address is compared exactly, unlike the internal
    // prefix, which is accepted in any case.
    for (wchar_t& c : upper_pictures) c = static_cast<wchar_t>(towupper(c));
    struct Case {
        std::wstring url;
        // `read` is false when the address could not be obtained, which cancels whatever `user`
        // says; `user` tells whether the user started the navigation.
        bool read, user;
        A answer;
    };
    const Case cases[] = {
        {L"", false, true, A::cancel},
        {kPage, true, false, A::go_ahead},
        {L"about:blank", true, false, A::go_ahead},
        // another page of the folder, or the same page with another number, is not the letter on screen
        {internal_prefix() + L"view.html?n=2", true, true, A::cancel},
        {internal_prefix() + L"other.html", true, true, A::cancel},
        {L"data:text/html,<p>x</p>", true, true, A::cancel},
        {L"about:srcdoc", true, false, A::cancel},
        {pictures, true, true, A::cancel_show_pictures},
        {pictures, true, false, A::cancel},
        {other_token, true, true, A::cancel},
        {upper_pictures, true, true, A::cancel},
        {calendar, true, true, A::cancel_add_calendar},
        {calendar, true, false, A::cancel},
        {L"https://example.test/a", true, true, A::cancel_open_shell},
        {L"https://example.test/a", true, false, A::cancel},  // a redirect or the page itself
        {L"mailto:ann@example.test", true, true, A::cancel_open_shell},
        {L"file:///C:/x.exe", true, true, A::cancel},
        {L"javascript:alert(1)", true, true, A::cancel},
    };
    for (const Case& c : cases)
        EXPECT_EQ(navigation_answer(c.url, c.read, c.user, kPage), c.answer) << std::string(c.url.begin(), c.url.end());
    // before any page was shown only about:blank goes ahead
    EXPECT_EQ(navigation_answer(kPage, true, false, L""), A::cancel);
}

TEST(ViewPolicy, NewWindow) {
    const std::wstring pictures = from_utf8(pictures_address());
    const std::wstring calendar = from_utf8(calendar_address());
    EXPECT_EQ(new_window_answer(calendar, true, true), A::cancel_add_calendar);
    EXPECT_EQ(new_window_answer(calendar, true, false), A::cancel);
    // The pictures link acts only as a navigation of the letter itself; asked for as a new window
    // it is just cancelled, while the calendar link works both ways.
    EXPECT_EQ(new_window_answer(pictures, true, true), A::cancel);
    EXPECT_EQ(new_window_answer(L"https://example.test/", true, true), A::cancel_open_shell);
    EXPECT_EQ(new_window_answer(L"https://example.test/", true, false), A::cancel);
    EXPECT_EQ(new_window_answer(kPage, true, true), A::cancel);
    EXPECT_EQ(new_window_answer(L"", false, true), A::cancel);
}

TEST(ViewPolicy, Resources) {
    struct Case {
        std::wstring url;
        bool read;
        int context;
        // `remote` opens only http and https, and only for some contexts: scripts, documents and
        // unknown contexts stay refused with it on. Internal, blob and data addresses pass with it
        // off.
        bool remote, allowed;
    };
    const Case cases[] = {
        {internal_prefix() + L"view.html", true, 1, false, true},
        {L"blob:https://pennart.page/1", true, 8, false, true},
        {L"data:image/png;base64,AA", true, 3, false, true},
        {L"https://img.example.test/a.png", true, 3, false, false},
        {L"https://img.example.test/a.png", true, 3, true, true},
        {L"http://img.example.test/a.css", true, 2, true, true},
        {L"https://img.example.test/a.woff", true, 5, true, true},
        {L"https://img.example.test/a.js", true, 6, true, false},     // script
        {L"https://img.example.test/frame", true, 1, true, false},    // document
        {L"https://img.example.test/x", true, 7, true, false},        // XMLHttpRequest
        {L"https://img.example.test/x", true, kOtherContext, true, false},
        {L"ftp://img.example.test/a.png", true, 3, true, false},
        {L"", false, 3, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resource_allowed(c.url, c.read, c.context, c.remote), c.allowed)
            << std::string(c.url.begin(), c.url.end()) << " " << c.context;
}

}  // namespace
