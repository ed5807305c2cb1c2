#include "view/webview2_backend_win.h"

#include <windows.h>

namespace {

// The loader's entry point as its documentation gives it; the completion handler is a COM object.
using CreateEnvironmentFn = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, PCWSTR user_data_folder,
                                                     void* options, void* completed_handler);

uint32_t last_error_code() {
    const DWORD e = GetLastError();
    return static_cast<uint32_t>(HRESULT_FROM_WIN32(e ? e : ERROR_MOD_NOT_FOUND));
}

}  // namespace

std::unique_ptr<ViewBackend> make_webview2_backend() {
    HMODULE loader = LoadLibraryW(L"WebView2Loader.dll");
    if (!loader) return std::make_unique<NoRuntimeBackend>(last_error_code());
    auto create = reinterpret_cast<CreateEnvironmentFn>(
        reinterpret_cast<void*>(GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
    if (!create) return std::make_unique<NoRuntimeBackend>(last_error_code());
    // The in-window view over the runtime's COM interfaces is not part of this program yet: with the
    // loader present the view reports that it did not start and letters are shown as text.
    class NoViewBackend : public NoRuntimeBackend {
    public:
        NoViewBackend() : NoRuntimeBackend(static_cast<uint32_t>(E_NOTIMPL)) {}
        void start(void*, const std::wstring&, const std::wstring&, const std::wstring&,
                   std::function<void(ViewStartOutcome)> done) override {
            done(ViewStartOutcome{ViewStartOutcome::Stage::no_controller, static_cast<uint32_t>(E_NOTIMPL)});
        }
    };
    return std::make_unique<NoViewBackend>();
}
