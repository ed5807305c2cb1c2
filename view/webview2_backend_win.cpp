/*
 * Brings up a WebView2 view in two asynchronous steps, the environment and then the controller,
 * and reports the end of the start through the callback given to start. Handlers capture the
 * backend's serial instead of a pointer and look it up when they run, so one that fires after its
 * backend is gone or replaced finds nothing. Once the controller exists, the settings, the event
 * handlers and the page folder are set up before the start is reported ready. The free functions
 * at the end do that wiring on a bare view and put the answers of view/view_policy.h into effect.
 */
#include "view/webview2_backend_win.h"

#include "view/letter_view.h"
#include "view/print_job.h"
#include "view/view_policy.h"
#include "view/webview2_handler_win.h"
#include "view/webview2_print_view_win.h"
#include "view/webview2_runtime_win.h"

namespace {

class WebView2Backend;

// The backend the runtime's handlers may still reach; a handler of an older one finds nothing.
WebView2Backend* live_backend = nullptr;
// Rises with each backend made, so a new object at a reused memory address still has another
// serial.
unsigned backend_serial = 0;

// Holds one reference each to the environment, the controller and the view; each pointer stays
// null until its step has succeeded.
class WebView2Backend : public ViewBackend {
public:
    WebView2Backend() : serial_(++backend_serial) { live_backend = this; }
    ~WebView2Backend() override {
        // A newer backend may already have taken the slot, and its entry must survive the end of
        // this one.
        if (live_backend == this) live_backend = nullptr;
        com_release(webview_);
        com_release(controller_);
        com_release(environment_);
    }

    void start(void* parent, const std::wstring& user_data_folder, const std::wstring& host,
               const std::wstring& page_folder, std::function<void(ViewStartOutcome)> done) override {
        parent_ = static_cast<HWND>(parent);
        host_ = host;
        page_folder_ = page_folder;
        // Stored before anything can fail, because finish takes the callback from here.
        done_ = std::move(done);
        const WebView2Entry entry = find_webview2_entry();
        if (FAILED(entry.failure())) {
            finish(ViewStartOutcome::Stage::no_environment, entry.failure());
            return;
        }
        const unsigned serial = serial_;
        auto* handler = EnvironmentDone::make(IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                              [serial](HRESULT hr, ICoreWebView2Environment* environment) {
                                                  if (WebView2Backend* b = find(serial)) b->on_environment(hr, environment);
                                              });
        const HRESULT hr = entry.create(user_data_folder.c_str(), handler);
        // Gives up this function's own reference; by COM's rules the runtime holds another while
        // it still needs the handler.
        com_release(handler);
        // A runtime that refuses at once never calls back: the view fails now, as when it answers so.
        if (FAILED(hr)) finish(ViewStartOutcome::Stage::no_environment, hr);
    }

    bool navigate(const std::wstring& address) override {
        // False as well before on_controller has obtained the view.
        return webview_ && SUCCEEDED(webview_->lpVtbl->Navigate(webview_, address.c_str()));
    }

    void set_visible(bool visible) override {
        // An order that comes before the controller exists is not kept; on_controller shows the
        // view itself.
        if (controller_) controller_->lpVtbl->put_IsVisible(controller_, visible ? TRUE : FALSE);
    }

    void set_bounds(int left, int top, int right, int bottom) override {
        if (!controller_) return;
        const RECT want{left, top, right, bottom};
        RECT now{};
        // When the present bounds cannot be read, the new ones are set anyway.
        if (SUCCEEDED(controller_->lpVtbl->get_Bounds(controller_, &now)) && EqualRect(&now, &want)) return;
        controller_->lpVtbl->put_Bounds(controller_, want);
    }

    void set_background(uint32_t colour) override {
        // Kept so that a colour given before the controller exists is applied by on_controller.
        background_ = colour;
        has_background_ = true;
        apply_background();
    }

    static WebView2Backend* find(unsigned serial) {
        return live_backend && live_backend->serial_ == serial ? live_backend : nullptr;
    }

    ICoreWebView2Environment* environment() const { return environment_; }

private:
    const unsigned serial_;
    HWND parent_ = nullptr;
    std::wstring host_, page_folder_;
    std::function<void(ViewStartOutcome)> done_;
    bool finished_ = false;
    ICoreWebView2Environment* environment_ = nullptr;
    ICoreWebView2Controller* controller_ = nullptr;
    ICoreWebView2* webview_ = nullptr;
    uint32_t background_ = 0;
    bool has_background_ = false;

    // Ends the start once; a second completion of either step changes nothing.
    void finish(ViewStartOutcome::Stage stage, HRESULT code) {
        if (finished_) return;
        finished_ = true;
        // Moved to a local first: the callback may then destroy this backend without destroying
        // the function that is running, and no member is touched afterwards.
        auto done = std::move(done_);
        // The cast keeps the bits: E_POINTER, negative as an HRESULT, is reported as 0x80004003.
        if (done) done(ViewStartOutcome{stage, static_cast<uint32_t>(code)});
    }

    void on_environment(HRESULT hr, ICoreWebView2Environment* environment) {
        if (finished_ || environment_) return;
        // The parent window can be destroyed while the runtime is still starting. With a
        // successful hr, a missing window or environment is reported as E_POINTER.
        if (FAILED(hr) || !environment || !IsWindow(parent_)) {
            finish(ViewStartOutcome::Stage::no_environment, FAILED(hr) ? hr : E_POINTER);
            return;
        }
        // The argument is only lent for the duration of the call, so keeping it takes a reference.
        com_add_ref(environment);
        environment_ = environment;
        // Made before the controller is asked for; fail_controller takes it back when that step
        // fails.
        print_view = make_webview2_print_view(environment_);
        const unsigned serial = serial_;
        auto* handler = ControllerDone::make(IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                             [serial](HRESULT result, ICoreWebView2Controller* controller) {
                                                 if (WebView2Backend* b = find(serial)) b->on_controller(result, controller);
                                             });
        hr = environment_->lpVtbl->CreateCoreWebView2Controller(environment_, parent_, handler);
        com_release(handler);
        if (FAILED(hr)) fail_controller(hr);
    }

    // Without a view the environment goes too, so printing falls back to text.
    void fail_controller(HRESULT hr) {
        // com_release also nulls each pointer, so navigate then returns false and a late
        // controller completion is turned away by on_controller's first test.
        com_release(webview_);
        com_release(controller_);
        com_release(environment_);
        print_view.reset();
        finish(ViewStartOutcome::Stage::no_controller, hr);
    }

    void on_controller(HRESULT hr, ICoreWebView2Controller* controller) {
        // The environment is null here once fail_controller has run.
        if (finished_ || controller_ || !environment_) return;
        if (FAILED(hr) || !controller || !IsWindow(parent_)) {
            fail_controller(FAILED(hr) ? hr : E_POINTER);
            return;
        }
        com_add_ref(controller);
        controller_ = controller;
        if (FAILED(controller_->lpVtbl->get_CoreWebView2(controller_, &webview_)) || !webview_) {
            // Whatever a failed call left in the pointer must not reach com_release in
            // fail_controller.
            webview_ = nullptr;
            fail_controller(E_NOINTERFACE);
            return;
        }
        // A runtime that does not offer this interface yields null and the step is skipped; the
        // view works without it.
        if (auto* c3 = com_query<ICoreWebView2Controller3>(controller_, IID_ICoreWebView2Controller3)) {
            c3->lpVtbl->put_ShouldDetectMonitorScaleChanges(c3, TRUE);
            com_release(c3);
        }
        // From here to finish the order matters: the callback may navigate at once, so settings,
        // handlers and the folder mapping must be in place before ready is reported.
        apply_background();
        apply_view_settings(webview_, true);
        register_handlers();
        // Serves the page folder under the host name; without the mapping, page addresses have no
        // server to answer them.
        if (auto* v3 = com_query<ICoreWebView2_3>(webview_, IID_ICoreWebView2_3)) {
            v3->lpVtbl->SetVirtualHostNameToFolderMapping(v3, host_.c_str(), page_folder_.c_str(),
                                                          COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_ALLOW);
            com_release(v3);
        }
        controller_->lpVtbl->put_IsVisible(controller_, TRUE);
        RECT r{};
        // A client area with no width or height, as in a minimised window, leaves the bounds as
        // they are.
        if (GetClientRect(parent_, &r) && r.right >= 1 && r.bottom >= 1) set_bounds(r.left, r.top, r.right, r.bottom);
        finish(ViewStartOutcome::Stage::ready, S_OK);
    }

    void apply_background() {
        if (!controller_ || !has_background_) return;
        if (auto* c2 = com_query<ICoreWebView2Controller2>(controller_, IID_ICoreWebView2Controller2)) {
            // The stored colour has red in its low byte: 0x00336699 gives red 0x99, green 0x66 and
            // blue 0x33. Alpha 255 makes it opaque.
            const COREWEBVIEW2_COLOR colour{255, GetRValue(background_), GetGValue(background_), GetBValue(background_)};
            c2->lpVtbl->put_DefaultBackgroundColor(c2, colour);
            com_release(c2);
        }
    }

    void register_handlers() {
        const unsigned serial = serial_;
        // A view whose backend is gone goes nowhere.
        guard_navigations(webview_, [serial](const std::wstring& url, bool read, bool user) {
            return find(serial) && on_view_navigation(url, read, user);
        });
        refuse_new_windows(webview_, [serial](const std::wstring& url, bool user) {
            // The flag is a plain true because refuse_new_windows passes on readable addresses
            // only.
            if (find(serial)) on_view_new_window(url, true, user);
        });
        filter_view_resources(webview_, [serial] {
            // Looked up for each request, so a change of pictures_shown counts from the next
            // request without registering again.
            WebView2Backend* b = find(serial);
            return b ? ResourceOwner{b->environment_, view_state_run.pictures_shown} : ResourceOwner{};
        });
    }
};

}  // namespace

std::unique_ptr<ViewBackend> make_webview2_backend() { return std::make_unique<WebView2Backend>(); }

void answer_resource_request(ICoreWebView2Environment* environment, ICoreWebView2WebResourceRequestedEventArgs* args,
                             bool allow_remote) {
    if (!args) return;
    std::wstring url;
    // Stays false when the request or its address cannot be had, and resource_allowed then
    // refuses.
    bool read = false;
    ICoreWebView2WebResourceRequest* request = nullptr;
    if (SUCCEEDED(args->lpVtbl->get_Request(args, &request)) && request) {
        read = read_com_string([request](LPWSTR* u) { return request->lpVtbl->get_Uri(request, u); }, url);
        com_release(request);
    }
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context{};
    // Used when the context cannot be read; it lies outside the remote range, so a web address is
    // refused whatever allow_remote says.
    int kind = kOtherContext;
    if (SUCCEEDED(args->lpVtbl->get_ResourceContext(args, &context))) kind = static_cast<int>(context);
    if (resource_allowed(url, read, kind, allow_remote) || !environment) return;
    ICoreWebView2WebResourceResponse* response = nullptr;
    if (SUCCEEDED(environment->lpVtbl->CreateWebResourceResponse(environment, nullptr, 403, L"Blocked", L"",
                                                                 &response)) &&
        response)
        args->lpVtbl->put_Response(args, response);
    // put_Response takes its own reference, so this one is dropped on success too; null is
    // accepted.
    com_release(response);
}

void apply_view_settings(ICoreWebView2* view, bool context_menus) {
    ICoreWebView2Settings* s = nullptr;
    if (!view || FAILED(view->lpVtbl->get_Settings(view, &s)) || !s) return;
    // With scripts off at the view, a script that got into the page still does not run.
    s->lpVtbl->put_IsScriptEnabled(s, FALSE);
    s->lpVtbl->put_AreDefaultScriptDialogsEnabled(s, FALSE);
    s->lpVtbl->put_IsStatusBarEnabled(s, FALSE);
    s->lpVtbl->put_AreDevToolsEnabled(s, FALSE);
    s->lpVtbl->put_AreDefaultContextMenusEnabled(s, context_menus ? TRUE : FALSE);
    com_release(s);
}

void filter_view_resources(ICoreWebView2* view, std::function<ResourceOwner()> owner) {
    // WebResourceRequested is raised only for requests that match a filter, so without this the
    // handler would not be called.
    view->lpVtbl->AddWebResourceRequestedFilter(view, L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    auto* handler = ResourceHandler::make(IID_ICoreWebView2WebResourceRequestedEventHandler,
                                          [owner](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                                              const ResourceOwner o = owner ? owner() : ResourceOwner{};
                                              answer_resource_request(o.environment, args, o.allow_remote);
                                          });
    // The token is not kept, so the handler stays registered as long as the view lives; what
    // `owner` captures must stay valid that long, which a serial does. The same holds for the two
    // functions below.
    EventRegistrationToken token{};
    view->lpVtbl->add_WebResourceRequested(view, handler, &token);
    com_release(handler);
}

void guard_navigations(ICoreWebView2* view, std::function<bool(const std::wstring&, bool, bool)> go) {
    auto* handler = NavigationStartingHandler::make(
        IID_ICoreWebView2NavigationStartingEventHandler,
        [go](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            if (!args) return;
            std::wstring url;
            const bool read = read_com_string([args](LPWSTR* u) { return args->lpVtbl->get_Uri(args, u); }, url);
            BOOL user = FALSE;
            // An unknown origin counts as not started by the user, which rules out the answers
            // that need a click.
            if (FAILED(args->lpVtbl->get_IsUserInitiated(args, &user))) user = FALSE;
            // A missing `go` cancels, as a refusal does.
            if (!go || !go(url, read, user != FALSE)) args->lpVtbl->put_Cancel(args, TRUE);
        });
    EventRegistrationToken token{};
    view->lpVtbl->add_NavigationStarting(view, handler, &token);
    com_release(handler);
}

void refuse_new_windows(ICoreWebView2* view, std::function<void(const std::wstring&, bool)> asked) {
    auto* handler = NewWindowHandler::make(
        IID_ICoreWebView2NewWindowRequestedEventHandler,
        [asked](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            if (!args) return;
            // Set before anything is read, so a request whose address is unreadable opens no
            // window either.
            args->lpVtbl->put_Handled(args, TRUE);
            BOOL user = FALSE;
            if (FAILED(args->lpVtbl->get_IsUserInitiated(args, &user))) user = FALSE;
            std::wstring url;
            if (asked && read_com_string([args](LPWSTR* u) { return args->lpVtbl->get_Uri(args, u); }, url))
                asked(url, user != FALSE);
        });
    EventRegistrationToken token{};
    view->lpVtbl->add_NewWindowRequested(view, handler, &token);
    com_release(handler);
}
