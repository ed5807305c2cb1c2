// The WebView2 runtime's entry point, found as the SDK's loader finds it: a WebView2Loader.dll
// beside the program first, else the installed Evergreen runtime's embedded-browser DLL named by
// its EdgeUpdate client key (view/webview2_runtime.h). The DLL found stays loaded for the run.
// UI thread only.
#pragma once

#include "view/webview2_com_win.h"

#include <string>

class WebView2Entry {
public:
    // S_OK when an entry point was found, else the code the view's failure sentence shows.
    HRESULT failure() const { return failure_; }
    // Which DLL was taken (for the log of a failure); empty when none.
    const std::wstring& dll() const { return dll_; }
    // Asks the runtime for an environment with its user data in `user_data_folder`; `done` is
    // called later with the outcome unless this call itself fails.
    HRESULT create(const wchar_t* user_data_folder,
                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) const;

private:
    friend WebView2Entry find_webview2_entry();
    using LoaderEntry = HRESULT(STDMETHODCALLTYPE*)(PCWSTR browser_folder, PCWSTR user_data_folder, void* options,
                                                    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
    using RuntimeEntry = HRESULT(STDMETHODCALLTYPE*)(bool check_running_instance, int runtime_type,
                                                     PCWSTR user_data_folder, void* options,
                                                     ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
    HRESULT failure_ = S_OK;
    std::wstring dll_;
    LoaderEntry loader_ = nullptr;
    RuntimeEntry runtime_ = nullptr;
};

WebView2Entry find_webview2_entry();
