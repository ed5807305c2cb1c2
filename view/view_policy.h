// The letter view's three decisions over what its page asks for, as functions of the address and
// the flags: where a navigation may go, what a request for a new window does, and which resource
// loads. The WebView2 handlers read the request, call these and carry out the answer. Pure
// functions over UTF-16 addresses (wide strings); any thread, no state.
#pragma once

#include <string>

// "https://" + view_host_name + "/": the address under which the page folder is served.
std::wstring internal_prefix();

// Begins, ignoring case, with the internal prefix, "about:" or "data:".
bool is_internal_url(const std::wstring& url);
// Begins, ignoring case, with "https://", "http://" or "mailto:".
bool is_shell_url(const std::wstring& url);

enum class NavigationAnswer {
    go_ahead,
    cancel,
    cancel_show_pictures,  // cancel and tell the main window to allow this letter's pictures
    cancel_add_calendar,   // cancel and tell the main window to offer the calendar date
    cancel_open_shell,     // cancel and hand the address to the default browser or mail program
};

// A navigation of the view to `url` (`url_read` false when it could not be read). Only the exact
// address of the page on screen (`current_page`) and "about:blank" go ahead: anything else a letter
// links to or submits leaves the view on the letter.
NavigationAnswer navigation_answer(const std::wstring& url, bool url_read, bool user_initiated,
                                   const std::wstring& current_page);

// A request for a new window (always marked handled: no window ever opens). Only the calendar
// address and shell addresses the user clicked do anything.
NavigationAnswer new_window_answer(const std::wstring& url, bool url_read, bool user_initiated);

// WebView2 resource contexts the remote-content allowance covers (style sheet, image, media, font).
constexpr int kFirstRemoteContext = 2;
constexpr int kLastRemoteContext = 5;
// The context an unreadable context counts as ("other").
constexpr int kOtherContext = 16;

// A resource request: true to let it load, false to answer 403 "Blocked". Internal and "blob:"
// addresses always load; http(s) style sheets, images, media and fonts only with `allow_remote`.
bool resource_allowed(const std::wstring& url, bool url_read, int context, bool allow_remote);
