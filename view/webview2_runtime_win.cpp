#include "view/webview2_runtime_win.h"

#include "view/webview2_runtime.h"

namespace {

HRESULT last_error_code(DWORD fallback) {
    const DWORD e = GetLastError();
    return HRESULT_FROM_WIN32(e ? e : fallback);
}

std::wstring program_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring read_string_value(HKEY key, const wchar_t* name) {
    DWORD type = 0, bytes = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_SZ ||
        bytes > 64 * 1024)
        return {};
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes) != ERROR_SUCCESS)
        return {};
    value.resize(bytes / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0') value.pop_back();
    return value;
}

RuntimeKeyValues read_client_key(HKEY root, REGSAM view) {
    RuntimeKeyValues values;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, kRuntimeClientKey, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) return values;
    values.present = true;
    values.version = read_string_value(key, L"pv");
    values.location = read_string_value(key, L"location");
    RegCloseKey(key);
    return values;
}

// Loads `path` with only its own folder and the system's added to the search (a runtime DLL
// pulls its neighbours from its folder, never from the program's or the working folder) and finds
// `entry` in it; null with `failure` set when either fails.
void* load_entry(const std::wstring& path, const char* entry, HRESULT& failure) {
    HMODULE module =
        LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) {
        failure = last_error_code(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void* fn = reinterpret_cast<void*>(GetProcAddress(module, entry));
    if (!fn) failure = last_error_code(ERROR_PROC_NOT_FOUND);
    return fn;
}

}  // namespace

WebView2Entry find_webview2_entry() {
    WebView2Entry entry;
    const std::wstring folder = program_folder();
    const std::wstring beside = folder.empty() ? std::wstring() : folder + L"\\" + kLoaderDllName;
    if (!beside.empty() && GetFileAttributesW(beside.c_str()) != INVALID_FILE_ATTRIBUTES) {
        entry.dll_ = beside;
        entry.loader_ = reinterpret_cast<WebView2Entry::LoaderEntry>(load_entry(beside, kLoaderEntryName, entry.failure_));
        return entry;
    }
    const RuntimeChoice choice = choose_installed_runtime(read_client_key(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY),
                                                          read_client_key(HKEY_CURRENT_USER, 0));
    if (choice.outcome != RuntimeChoice::Outcome::found) {
        // The code the SDK's loader gives when it finds no runtime.
        entry.failure_ = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        return entry;
    }
    entry.dll_ = choice.dll;
    entry.runtime_ = reinterpret_cast<WebView2Entry::RuntimeEntry>(load_entry(choice.dll, kRuntimeEntryName, entry.failure_));
    return entry;
}

HRESULT WebView2Entry::create(const wchar_t* user_data_folder,
                              ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) const {
    if (FAILED(failure_)) return failure_;
    // The runtime's own entry: look for a running instance (as the loader does), the installed
    // (Evergreen) kind of runtime, no options.
    if (runtime_) return runtime_(true, 0, user_data_folder, nullptr, done);
    if (loader_) return loader_(nullptr, user_data_folder, nullptr, done);
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}
