// Finding the installed Evergreen WebView2 runtime the way the SDK's loader does, without the
// loader: the runtime's EdgeUpdate client key names its version ("pv") and its folder
// ("location"); the runtime's embedded-browser DLL lies under <location>\<version>. This file only
// decides over what the registry gave; view/webview2_runtime_win.cpp reads the registry and loads
// the DLL. Pure functions over UTF-16 strings; any thread.
#pragma once

#include <array>
#include <optional>
#include <string>

// The runtime's EdgeUpdate client key, below HKEY_LOCAL_MACHINE (32-bit registry view) or
// HKEY_CURRENT_USER.
inline constexpr wchar_t kRuntimeClientKey[] =
    L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
// The DLL the SDK's loader is, looked for beside the program first, and its entry point.
inline constexpr wchar_t kLoaderDllName[] = L"WebView2Loader.dll";
inline constexpr char kLoaderEntryName[] = "CreateCoreWebView2EnvironmentWithOptions";
// The runtime's own entry point in its embedded-browser DLL.
inline constexpr char kRuntimeEntryName[] = "CreateWebViewEnvironmentWithOptionsInternal";
// The oldest runtime the loader accepts.
inline constexpr wchar_t kMinimumRuntimeVersion[] = L"86.0.616.0";

using RuntimeVersion = std::array<unsigned, 4>;

// "a.b.c.d", each part 1 to 9 decimal digits; nullopt for anything else (blanks, a fifth part, a
// sign, an empty part).
std::optional<RuntimeVersion> parse_runtime_version(const std::wstring& text);

// What one client key held; `present` false when the key could not be opened.
struct RuntimeKeyValues {
    bool present = false;
    std::wstring version;   // "pv"
    std::wstring location;  // "location": the folder that holds one subfolder per version
};

// The runtime DLL to load, or why there is none.
struct RuntimeChoice {
    enum class Outcome { found, not_installed, bad_version, too_old } outcome = Outcome::not_installed;
    std::wstring dll;  // full path of the embedded-browser DLL when found
    std::wstring version;
};

// <location>\<version>\EBWebView\x64\EmbeddedBrowserWebView.dll (one separator between parts,
// whichever slash the location ended in).
std::wstring runtime_dll_path(const std::wstring& location, const std::wstring& version);

// The machine-wide key first, then the user's: the first key with a usable version and a
// location wins. A version "0.0.0.0" (left by an uninstall) counts as not installed. When neither
// key is usable the outcome of the machine key tells why, unless it is simply absent.
RuntimeChoice choose_installed_runtime(const RuntimeKeyValues& machine, const RuntimeKeyValues& user);
