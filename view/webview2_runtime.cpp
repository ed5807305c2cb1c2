/*
 * Turns the version and location strings of two registry keys into one choice of runtime DLL, or a
 * reason for having none. choose_one judges a single key by parsing its version and comparing it
 * with the minimum; choose_installed_runtime ranks the two results.
 */
#include "view/webview2_runtime.h"

std::optional<RuntimeVersion> parse_runtime_version(const std::wstring& text) {
    RuntimeVersion v{};
    size_t part = 0, digits = 0;
    unsigned long long value = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == L'.') {
            if (digits == 0 || part >= v.size()) return std::nullopt;
            v[part++] = static_cast<unsigned>(value);
            value = 0;
            digits = 0;
            continue;
        }
        // Nine digits reach at most 999999999, which fits an unsigned.
        if (text[i] < L'0' || text[i] > L'9' || ++digits > 9) return std::nullopt;
        value = value * 10 + static_cast<unsigned>(text[i] - L'0');
    }
    // Too few parts, as in "86.0.616".
    if (part != v.size()) return std::nullopt;
    return v;
}

std::wstring runtime_dll_path(const std::wstring& location, const std::wstring& version) {
    std::wstring path = location;
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return path + L"\\" + version + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
}

namespace {

RuntimeChoice choose_one(const RuntimeKeyValues& key) {
    RuntimeChoice c;
    if (!key.present || key.version.empty() || key.location.empty()) return c;
    const auto version = parse_runtime_version(key.version);
    if (!version) {
        c.outcome = RuntimeChoice::Outcome::bad_version;
        return c;
    }
    if (*version == RuntimeVersion{0, 0, 0, 0}) return c;
    if (*version < *parse_runtime_version(kMinimumRuntimeVersion)) {
        c.outcome = RuntimeChoice::Outcome::too_old;
        return c;
    }
    c.outcome = RuntimeChoice::Outcome::found;
    c.version = key.version;
    c.dll = runtime_dll_path(key.location, key.version);
    return c;
}

}  // namespace

RuntimeChoice choose_installed_runtime(const RuntimeKeyValues& machine, const RuntimeKeyValues& user) {
    const RuntimeChoice from_machine = choose_one(machine);
    if (from_machine.outcome == RuntimeChoice::Outcome::found) return from_machine;
    const RuntimeChoice from_user = choose_one(user);
    if (from_user.outcome == RuntimeChoice::Outcome::found) return from_user;
    // Machine key absent and user key too old gives too_old.
    return from_machine.outcome != RuntimeChoice::Outcome::not_installed ? from_machine : from_user;
}
