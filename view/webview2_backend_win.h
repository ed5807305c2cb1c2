// The backend that shows the letter page in the Edge WebView2 view, and the resource filter the
// print view shares. The runtime is found as view/webview2_runtime_win.h says; every failure on
// the way ends the start with the stage and the code, so the letter goes to the plain-text box.
// Once the runtime's environment exists the print view is made over it (print_view). UI thread
// only: the runtime calls every handler there.
#pragma once

#include "view/view_backend.h"
#include "view/webview2_com_win.h"

#include <functional>
#include <memory>
#include <string>

std::unique_ptr<ViewBackend> make_webview2_backend();

// The resource policy carried out on one request: an allowed request is left alone, a refused one
// gets the environment's 403 "Blocked" answer with no content.
void answer_resource_request(ICoreWebView2Environment* environment, ICoreWebView2WebResourceRequestedEventArgs* args,
                             bool allow_remote);

// Switches scripts, default script dialogs, the status bar and the developer tools off and the
// default context menus on or off; settings that cannot be read are skipped.
void apply_view_settings(ICoreWebView2* view, bool context_menus);

// Registers the filter "*" for every resource context and a handler that answers each request as
// answer_resource_request does; `owner` is asked at each request for the environment (null once
// the view's owner is gone: nothing is answered then) and the remote allowance.
struct ResourceOwner {
    ICoreWebView2Environment* environment = nullptr;
    bool allow_remote = false;
};
void filter_view_resources(ICoreWebView2* view, std::function<ResourceOwner()> owner);

// Registers a NavigationStarting handler that cancels every navigation `go` refuses; `go` gets the
// address (`read` false when it could not be read) and whether the user started it.
void guard_navigations(ICoreWebView2* view, std::function<bool(const std::wstring& url, bool read, bool user)> go);

// Registers a NewWindowRequested handler that marks every request handled, so no window opens, and
// then tells `asked` the address (only when it could be read) and whether the user asked.
void refuse_new_windows(ICoreWebView2* view, std::function<void(const std::wstring& url, bool user)> asked);
