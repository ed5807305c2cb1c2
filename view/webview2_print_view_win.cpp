/*
 * Drives one hidden WebView2 view through creation, page loading, measuring and printing. start()
 * asks the runtime for a controller and returns at once; on_created later stores controller and
 * view, hooks up the handlers and reports through on_print_view_created. Only then do
 * navigate_to_string and run_body_length_script have a view to work on. Creation, navigation and
 * resource callbacks carry a serial instead of a pointer and look the view up through
 * live_print_view, so an answer that outlives its view finds nothing.
 */
#include "view/webview2_print_view_win.h"

#include "core/text_helpers.h"
#include "view/letter_view_win.h"
#include "view/webview2_backend_win.h"
#include "view/webview2_handler_win.h"

namespace {

class WebView2PrintView;
// Not owned: the constructor sets it and the destructor clears it, and find() reads it to turn a
// serial back into an object.
WebView2PrintView* live_print_view = nullptr;
unsigned print_view_serial = 0;
// Shared by successive views and outlives each of them; destroying a view leaves the window in
// place.
HWND print_window = nullptr;
bool print_class_registered = false;

// The hidden window, made again when it went away; null when it cannot be made.
HWND ensure_print_window() {
    // The handle alone proves nothing: the main window owns this one, and Windows destroys owned
    // windows together with their owner.
    if (print_window && IsWindow(print_window)) return print_window;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!print_class_registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = instance;
        wc.lpszClassName = L"PennartPrint";
        // A class name can be registered once per process, so the flag outlives the window. It
        // stays false after a failure, and the next call tries again.
        print_class_registered = RegisterClassW(&wc) != 0;
    }
    // With the virtual screen starting at (0, 0), the window covers x -3000 to -2100 and y -3000
    // to -1800.
    print_window = CreateWindowExW(WS_EX_TOOLWINDOW, L"PennartPrint", L"", WS_POPUP,
                                   GetSystemMetrics(SM_XVIRTUALSCREEN) - 3000, GetSystemMetrics(SM_YVIRTUALSCREEN) - 3000,
                                   900, 1200, view_main_window(), nullptr, instance, nullptr);
    // Shown without being activated, so the focus stays where the user has it.
    if (print_window) ShowWindow(print_window, SW_SHOWNOACTIVATE);
    return print_window;
}

class WebView2PrintView : public PrintView {
public:
    explicit WebView2PrintView(ICoreWebView2Environment* environment)
        : serial_(++print_view_serial), environment_(environment) {
        com_add_ref(environment_);
        live_print_view = this;
    }
    ~WebView2PrintView() override {
        // A newer view may have registered itself already; its entry must survive the end of the
        // older one.
        if (live_print_view == this) live_print_view = nullptr;
        com_release(webview_);
        com_release(controller_);
        com_release(environment_);
    }

    bool ready() const override { return webview_ != nullptr; }
    bool starting() const override { return starting_; }

    // Start::asked means only that a request is under way or the view exists already; the result
    // of a request arrives in on_created.
    Start start() override {
        if (ready() || starting_) return Start::asked;
        if (!view_main_window() || !ensure_print_window()) return Start::no_window;
        // Set before the request, because on_created drops any answer that arrives while this is
        // false.
        starting_ = true;
        const unsigned serial = serial_;
        auto* handler = ControllerDone::make(IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                             [serial](HRESULT hr, ICoreWebView2Controller* controller) {
                                                 if (WebView2PrintView* v = find(serial)) v->on_created(hr, controller);
                                             });
        const HRESULT hr = environment_->lpVtbl->CreateCoreWebView2Controller(environment_, print_window, handler);
        com_release(handler);
        if (FAILED(hr)) {
            // No answer is expected now, and clearing the flag lets a later start() ask again.
            starting_ = false;
            return Start::failed;
        }
        return Start::asked;
    }

    bool navigate_to_string(const std::wstring& html) override {
        return webview_ && SUCCEEDED(webview_->lpVtbl->NavigateToString(webview_, html.c_str()));
    }

    void run_body_length_script(std::function<void(bool ok, const std::string& json)> done) override {
        if (!webview_) return;
        // Answers once: a second call of the completion is dropped.
        auto once = std::make_shared<std::function<void(bool, const std::string&)>>(std::move(done));
        auto* handler = ScriptDone::make(IID_ICoreWebView2ExecuteScriptCompletedHandler, [once](HRESULT hr, LPCWSTR json) {
            // Emptied before the call, so a repeated answer during fn finds nothing; a moved-from
            // std::function is not guaranteed to be empty, hence the explicit null.
            auto fn = std::move(*once);
            *once = nullptr;
            if (fn) fn(SUCCEEDED(hr) && json, json ? to_utf8(json) : std::string());
        });
        // The result arrives as JSON text: a body of 42 characters gives "42", a document without
        // a body gives "0".
        const HRESULT hr = webview_->lpVtbl->ExecuteScript(
            webview_, L"(document.body && document.body.innerHTML.length) || 0", handler);
        com_release(handler);
        if (FAILED(hr) && *once) {
            auto fn = std::move(*once);
            *once = nullptr;
            fn(false, "");
        }
    }

    // False means the job was not handed over, and `done` is not called from here in that case;
    // true means the outcome comes through `done`.
    bool print(const PrintJob& job, std::function<void(PrintOutcome)> done) override {
        auto* env6 = com_query<ICoreWebView2Environment6>(environment_, IID_ICoreWebView2Environment6);
        auto* view16 = com_query<ICoreWebView2_16>(webview_, IID_ICoreWebView2_16);
        ICoreWebView2PrintSettings* settings = nullptr;
        if (env6 && FAILED(env6->lpVtbl->CreatePrintSettings(env6, &settings))) settings = nullptr;
        com_release(env6);
        // Either interface can be missing in an older runtime. Whatever was obtained is released
        // before giving up.
        if (!settings || !view16) {
            com_release(settings);
            com_release(view16);
            return false;
        }
        settings->lpVtbl->put_ShouldPrintHeaderAndFooter(settings, FALSE);
        settings->lpVtbl->put_ShouldPrintBackgrounds(settings, TRUE);
        settings->lpVtbl->put_Orientation(settings, job.landscape ? COREWEBVIEW2_PRINT_ORIENTATION_LANDSCAPE
                                                                  : COREWEBVIEW2_PRINT_ORIENTATION_PORTRAIT);
        if (auto* s2 = com_query<ICoreWebView2PrintSettings2>(settings, IID_ICoreWebView2PrintSettings2)) {
            if (!job.printer.empty()) s2->lpVtbl->put_PrinterName(s2, job.printer.c_str());
            if (job.copies > 1) s2->lpVtbl->put_Copies(s2, job.copies);
            com_release(s2);
        }
        auto once = std::make_shared<std::function<void(PrintOutcome)>>(std::move(done));
        auto* handler = PrintDone::make(IID_ICoreWebView2PrintCompletedHandler, [once](HRESULT hr, COREWEBVIEW2_PRINT_STATUS s) {
            auto fn = std::move(*once);
            *once = nullptr;
            if (!fn) return;
            // A failed HRESULT counts as an unavailable printer whatever the status says;
            // other_error is left for calls that succeeded with some other status.
            if (FAILED(hr) || s == COREWEBVIEW2_PRINT_STATUS_PRINTER_UNAVAILABLE) fn(PrintOutcome::printer_unavailable);
            else if (s == COREWEBVIEW2_PRINT_STATUS_SUCCEEDED) fn(PrintOutcome::succeeded);
            else fn(PrintOutcome::other_error);
        });
        const HRESULT hr = view16->lpVtbl->Print(view16, settings, handler);
        com_release(handler);
        com_release(settings);
        com_release(view16);
        return SUCCEEDED(hr);
    }

    static WebView2PrintView* find(unsigned serial) {
        return live_print_view && live_print_view->serial_ == serial ? live_print_view : nullptr;
    }

private:
    const unsigned serial_;
    ICoreWebView2Environment* environment_ = nullptr;
    ICoreWebView2Controller* controller_ = nullptr;
    ICoreWebView2* webview_ = nullptr;
    bool starting_ = false;

    void on_created(HRESULT hr, ICoreWebView2Controller* controller) {
        // starting_ doubles as the latch: the first answer clears it.
        if (!starting_) return;  // a second answer
        starting_ = false;
        // The window may have gone away between the request and this answer.
        if (FAILED(hr) || !controller || !print_window || !IsWindow(print_window)) {
            on_print_view_created(false);
            return;
        }
        // An earlier attempt may have left a controller without a view. The new one is only lent
        // for the duration of the callback, so it needs its own reference.
        com_release(controller_);
        com_add_ref(controller);
        controller_ = controller;
        RECT r{};
        GetClientRect(print_window, &r);
        controller_->lpVtbl->put_Bounds(controller_, r);
        controller_->lpVtbl->put_IsVisible(controller_, TRUE);
        ICoreWebView2* view = nullptr;
        if (FAILED(controller_->lpVtbl->get_CoreWebView2(controller_, &view)) || !view) {
            on_print_view_created(false);
            return;
        }
        com_release(webview_);
        // The getter already handed over a reference, so none is added. From here ready() is true.
        webview_ = view;
        apply_view_settings(webview_, false);
        // Must precede the report below, so that a navigation started from there already meets the
        // handlers.
        register_handlers();
        on_print_view_created(true);
    }

    void register_handlers() {
        const unsigned serial = serial_;
        guard_navigations(webview_, [serial](const std::wstring& url, bool read, bool) {
            return find(serial) && print_navigation_allowed(url, read);
        });
        refuse_new_windows(webview_, nullptr);
        filter_view_resources(webview_, [serial] {
            WebView2PrintView* v = find(serial);
            // Evaluated at each call, so a view kept across jobs follows the current job's
            // allow_remote; without a job, remote content is not allowed.
            return v ? ResourceOwner{v->environment_, print_job && print_job->allow_remote} : ResourceOwner{};
        });

        EventRegistrationToken token{};
        auto* completed = NavigationCompletedHandler::make(
            IID_ICoreWebView2NavigationCompletedEventHandler,
            [serial](ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args) {
                if (!find(serial) || !sender) return;
                BOOL ok = FALSE;
                // A result that cannot be read counts as a failed navigation.
                if (!args || FAILED(args->lpVtbl->get_IsSuccess(args, &ok))) ok = FALSE;
                on_print_navigation_completed(ok != FALSE);
            });
        webview_->lpVtbl->add_NavigationCompleted(webview_, completed, &token);
        com_release(completed);
    }
};

}  // namespace

std::unique_ptr<PrintView> make_webview2_print_view(ICoreWebView2Environment* environment) {
    return std::make_unique<WebView2PrintView>(environment);
}
