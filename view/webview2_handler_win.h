// Our COM objects for the runtime's handler interfaces: a counted object whose Invoke forwards to a
// function and answers S_OK whatever happened. The function itself decides whether the call still
// matters (a view that no longer exists, a completion that came twice). UI thread only.
#pragma once

#include "view/webview2_com_win.h"

#include <functional>
#include <string>

template <class Iface, class Vtbl, class... Args>
class ComHandler {
public:
    // A new handler with one reference, which the caller hands back with com_release once the
    // runtime has been given it (the runtime takes its own).
    static Iface* make(const GUID& iid, std::function<void(Args...)> fn) {
        auto* h = new ComHandler;
        h->iid_ = &iid;
        h->fn_ = std::move(fn);
        return &h->com_;
    }

private:
    Iface com_{&table};  // first: the interface pointer is the object's address
    LONG refs_ = 1;
    const GUID* iid_ = nullptr;
    std::function<void(Args...)> fn_;

    static ComHandler* self(Iface* p) { return reinterpret_cast<ComHandler*>(p); }
    static HRESULT STDMETHODCALLTYPE query(Iface* p, REFIID riid, void** out) {
        if (!out) return E_POINTER;
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, *self(p)->iid_)) {
            *out = p;
            add_ref(p);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    static ULONG STDMETHODCALLTYPE add_ref(Iface* p) { return static_cast<ULONG>(InterlockedIncrement(&self(p)->refs_)); }
    static ULONG STDMETHODCALLTYPE release(Iface* p) {
        const LONG left = InterlockedDecrement(&self(p)->refs_);
        if (left == 0) delete self(p);
        return static_cast<ULONG>(left < 0 ? 0 : left);
    }
    static HRESULT STDMETHODCALLTYPE invoke(Iface* p, Args... args) {
        // A copy: the function may drop the last reference to this handler.
        const std::function<void(Args...)> fn = self(p)->fn_;
        if (fn) fn(args...);
        return S_OK;
    }
    static inline const Vtbl table{{query, add_ref, release}, invoke};
};

using EnvironmentDone = ComHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerVtbl, HRESULT,
                                   ICoreWebView2Environment*>;
using ControllerDone = ComHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                  ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerVtbl, HRESULT,
                                  ICoreWebView2Controller*>;
using NavigationStartingHandler =
    ComHandler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2NavigationStartingEventHandlerVtbl,
               ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>;
using NavigationCompletedHandler =
    ComHandler<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2NavigationCompletedEventHandlerVtbl,
               ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*>;
using NewWindowHandler =
    ComHandler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2NewWindowRequestedEventHandlerVtbl,
               ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>;
using ResourceHandler =
    ComHandler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2WebResourceRequestedEventHandlerVtbl,
               ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs*>;
using ScriptDone = ComHandler<ICoreWebView2ExecuteScriptCompletedHandler, ICoreWebView2ExecuteScriptCompletedHandlerVtbl,
                              HRESULT, LPCWSTR>;
using PrintDone = ComHandler<ICoreWebView2PrintCompletedHandler, ICoreWebView2PrintCompletedHandlerVtbl, HRESULT,
                             COREWEBVIEW2_PRINT_STATUS>;

// Reads a string the runtime hands out (and frees it); false when the read failed or gave null.
template <class Get>
bool read_com_string(Get get, std::wstring& out) {
    LPWSTR text = nullptr;
    const HRESULT hr = get(&text);
    const bool ok = SUCCEEDED(hr) && text;
    out = ok ? std::wstring(text) : std::wstring();
    if (text) CoTaskMemFree(text);
    return ok;
}
