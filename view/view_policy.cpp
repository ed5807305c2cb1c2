/*
 * Classifies an address by its beginning and turns that, with the flags, into one answer. A
 * navigation is tested against the pictures address, the calendar address, outside addresses and
 * last the page on screen; the first match decides. An address that could not be read is refused
 * by all three decisions. Prefixes are compared ignoring case, while the two token addresses and
 * the current page must match exactly.
 */
#include "view/view_policy.h"

#include "core/text_helpers.h"
#include "view/remote_content.h"
#include "view/view_settings.h"

namespace {

// Folds ASCII letters only, so the result does not depend on the locale.
wchar_t lower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool starts_with_nocase(const std::wstring& text, const std::wstring& prefix) {
    // Keeps text[i] in range below.
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (lower(text[i]) != lower(prefix[i])) return false;
    return true;
}

bool equal_nocase(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && starts_with_nocase(a, b);
}

}  // namespace

std::wstring internal_prefix() { return L"https://" + from_utf8(view_host_name) + L"/"; }

bool is_internal_url(const std::wstring& url) {
    return starts_with_nocase(url, internal_prefix()) || starts_with_nocase(url, L"about:") ||
           starts_with_nocase(url, L"data:");
}

bool is_shell_url(const std::wstring& url) {
    return starts_with_nocase(url, L"https://") || starts_with_nocase(url, L"http://") ||
           starts_with_nocase(url, L"mailto:");
}

NavigationAnswer navigation_answer(const std::wstring& url, bool url_read, bool user_initiated,
                                   const std::wstring& current_page) {
    if (!url_read) return NavigationAnswer::cancel;
    const std::wstring pictures = from_utf8(pictures_address());
    const std::wstring calendar = from_utf8(calendar_address());
    // The prefixes are the addresses without their token.
    const std::wstring pictures_prefix = pictures.substr(0, pictures.rfind(L'/') + 1);
    const std::wstring calendar_prefix = calendar.substr(0, calendar.rfind(L'/') + 1);
    // The right prefix with a wrong token is cancelled here and gets no further.
    if (starts_with_nocase(url, pictures_prefix))
        return user_initiated && url == pictures ? NavigationAnswer::cancel_show_pictures : NavigationAnswer::cancel;
    if (starts_with_nocase(url, calendar_prefix))
        return user_initiated && url == calendar ? NavigationAnswer::cancel_add_calendar : NavigationAnswer::cancel;
    if (!is_internal_url(url))
        return user_initiated && is_shell_url(url) ? NavigationAnswer::cancel_open_shell : NavigationAnswer::cancel;
    // Being internal is not enough: a data: address other than the current page is cancelled.
    if ((!current_page.empty() && url == current_page) || equal_nocase(url, L"about:blank"))
        return NavigationAnswer::go_ahead;
    return NavigationAnswer::cancel;
}

NavigationAnswer new_window_answer(const std::wstring& url, bool url_read, bool user_initiated) {
    if (!url_read || !user_initiated) return NavigationAnswer::cancel;
    if (url == from_utf8(calendar_address())) return NavigationAnswer::cancel_add_calendar;
    if (!is_internal_url(url) && is_shell_url(url)) return NavigationAnswer::cancel_open_shell;
    return NavigationAnswer::cancel;
}

bool resource_allowed(const std::wstring& url, bool url_read, int context, bool allow_remote) {
    if (!url_read) return false;
    if (is_internal_url(url) || starts_with_nocase(url, L"blob:")) return true;
    // An unreadable context counts as 16, outside 2 to 5, so it stays refused even with
    // allow_remote.
    return allow_remote && context >= kFirstRemoteContext && context <= kLastRemoteContext &&
           (starts_with_nocase(url, L"https://") || starts_with_nocase(url, L"http://"));
}
