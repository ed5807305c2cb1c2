// Test stand-in for the WebView2 runtime, built on the program's own declarations
// (view/webview2_com_win.h). One DLL serves both ways the program finds a runtime: copied beside
// the program as WebView2Loader.dll (CreateCoreWebView2EnvironmentWithOptions), or under a
// runtime folder named by the EdgeUpdate client key as EmbeddedBrowserWebView.dll
// (CreateWebViewEnvironmentWithOptionsInternal).
//
// It implements the environment, controllers, views, settings, event arguments, resource requests
// and answers and print settings; calls every completion handler later, from the thread's message
// loop, as the runtime does; counts references on every object it hands out; and appends what it
// was asked to the log named by QM_WEBVIEW2_STANDIN_LOG, one line each ("v0" is the first view
// made, the letter view; "v1" the print view).
//
// Driving it:
//   QM_WEBVIEW2_STANDIN_FAIL=step=HRESULT;...  steps: entry, environment, controller_call,
//       controller, navigate_to_string, print_call, print  (the step fails with that code)
//   QM_WEBVIEW2_STANDIN_PRINT_STATUS=N         the print status the print completion reports
//   QM_WEBVIEW2_STANDIN_TWICE=1                every completion handler is called twice
//   QM_WEBVIEW2_STANDIN_COMMANDS=FILE          lines appended to FILE are read every 50 ms:
//       navigate VIEW USER URL      raise NavigationStarting (USER 1: the user started it)
//       new_window VIEW USER URL    raise NewWindowRequested
//       resource VIEW CONTEXT URL   raise WebResourceRequested
//       counts                      log "counts over=N late=N" (releases past zero, calls after
//                                   the last release)
#include "view/webview2_com_win.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Passing -1 makes the count include the terminator, so the string is one shorter: "ab" counts 3
// and gets size 2, and the second call's terminator lands on the string's own. A null pointer
// becomes "(null)", so a missing argument shows up in the log.
std::string utf8(const wchar_t* w) {
    if (!w) return "(null)";
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
}
std::wstring wide(const std::string& s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, w.data(), n);
    return w;
}

// The file is opened and closed for each line, so a test can read the log while the program still
// runs. Line breaks inside the text, as in a letter's HTML, become spaces to keep one entry on one
// line. Without the variable nothing is logged.
void log_line(const std::string& line) {
    const char* path = std::getenv("QM_WEBVIEW2_STANDIN_LOG");
    if (!path) return;
    if (FILE* f = std::fopen(path, "ab")) {
        std::string one = line;
        for (char& c : one)
            if (c == '\n' || c == '\r') c = ' ';
        std::fprintf(f, "%s\n", one.c_str());
        std::fclose(f);
    }
}

// The code a step is told to fail with; S_OK when it is not.
HRESULT failure_of(const char* step) {
    const char* spec = std::getenv("QM_WEBVIEW2_STANDIN_FAIL");
    if (!spec) return S_OK;
    // The '=' is part of the key, so asking for "print" doesn't match an item "print_call=...",
    // nor "controller" one for "controller_call".
    const std::string all = spec, key = std::string(step) + "=";
    for (size_t at = 0; at < all.size();) {
        size_t end = all.find(';', at);
        if (end == std::string::npos) end = all.size();
        const std::string item = all.substr(at, end - at);
        // Base 0 accepts both "0x80004005" and decimal text, and the unsigned conversion is needed
        // because failure codes have the top bit set. The first item that matches wins.
        if (item.rfind(key, 0) == 0) return static_cast<HRESULT>(std::strtoul(item.c_str() + key.size(), nullptr, 0));
        at = end + 1;
    }
    return S_OK;
}

// How often a completion handler is invoked. Callers loop over this count and release the handler
// only after the last round, so the second call still finds it referenced.
int completions() {
    const char* twice = std::getenv("QM_WEBVIEW2_STANDIN_TWICE");
    return twice && twice[0] == '1' ? 2 : 1;
}

std::string hex(HRESULT hr) {
    char s[16];
    std::snprintf(s, sizeof s, "%08lX", static_cast<unsigned long>(hr));
    return s;
}

// ---- deferred calls, run from the message loop of the thread that made the environment ----

std::deque<std::function<void()>> pending;
// Belongs to the thread that first asked for an environment; that thread must run a message loop,
// or neither the deferred calls nor the command polling happen.
HWND pump_window = nullptr;
constexpr UINT kRunPending = WM_APP + 1;
void poll_commands();

// Runs the deferred calls and the command timer. One message empties the whole queue, so with
// three calls queued the first message runs all three and the other two find nothing to do.
LRESULT CALLBACK pump_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kRunPending) {
        while (!pending.empty()) {
            // The call is taken off the queue before it runs, since a handler may queue further
            // calls or run a message loop of its own; otherwise the same call could be run again.
            auto fn = std::move(pending.front());
            pending.pop_front();
            fn();
        }
        return 0;
    }
    if (msg == WM_TIMER) {
        poll_commands();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Makes the window once; later environments share it. It is a message-only window, so it is not
// shown and does not turn up among the program's top-level windows. Its 50 ms timer drives
// poll_commands.
void ensure_pump() {
    if (pump_window) return;
    WNDCLASSW wc{};
    wc.lpfnWndProc = pump_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QmWebView2Standin";
    RegisterClassW(&wc);
    pump_window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    SetTimer(pump_window, 1, 50, nullptr);
}

// Queues a call and returns at once, so a handler runs only after the program's own call has come
// back. Whatever the function captures must stay valid until then: callers copy strings and take
// references on views and handlers.
void later(std::function<void()> fn) {
    pending.push_back(std::move(fn));
    PostMessageW(pump_window, kRunPending, 0, 0);
}

// ---- objects: one refcount per object, one face per interface it offers ----

int over_releases = 0, late_calls = 0;

// A COM caller holds a pointer to a Face, whose first field is the table pointer as the C layout
// of an interface requires. The owner pointer behind it leads back to the object, so several
// interfaces can share one object and one count. Keep lpVtbl first.
struct Object;
struct Face {
    const void* lpVtbl;
    Object* owner;
};

// Base of what is handed out. Each derived type answers face() with the Face for an interface id,
// or null for one it does not offer, and its constructor fills in the table pointers.
struct Object {
    explicit Object(const char* k) : kind(k) {}
    virtual ~Object() = default;
    virtual void* face(REFIID iid) = 0;
    // The reference of whoever makes the object. A getter that makes an object passes this one on
    // to its caller; code that makes one only for an event drops it by hand afterwards.
    LONG refs = 1;
    const char* kind;
    // Every call passes here: a call after the last release is a fault of the caller.
    void touch() {
        // The call is counted and logged but still carried out. The total is the "late" number of
        // the counts command.
        if (refs <= 0) {
            ++late_calls;
            log_line(std::string("late call on ") + kind);
        }
    }
};

// Valid only for interface pointers made by this DLL, as the cast reads the pointer as a Face; a
// handler that belongs to the program must not be passed here.
template <class I>
Object* owner(I* p) {
    return reinterpret_cast<Face*>(p)->owner;
}
// The way into nearly every method: finds the object behind the interface pointer and checks for a
// late call. The cast to T is unchecked, so T must be the type whose table holds the calling
// method.
template <class T, class I>
T* self(I* p) {
    Object* o = owner(p);
    o->touch();
    return static_cast<T*>(o);
}

// QueryInterface for every face. A found interface adds one to the object's shared count; an
// unknown one sets the result to null, returns E_NOINTERFACE and leaves the count alone.
template <class I>
HRESULT STDMETHODCALLTYPE query(I* p, REFIID iid, void** out) {
    Object* o = owner(p);
    o->touch();
    void* f = IsEqualGUID(iid, IID_IUnknown) ? static_cast<void*>(p) : o->face(iid);
    *out = f;
    if (!f) return E_NOINTERFACE;
    ++o->refs;
    return S_OK;
}
template <class I>
ULONG STDMETHODCALLTYPE add_ref(I* p) {
    Object* o = owner(p);
    o->touch();
    return static_cast<ULONG>(++o->refs);
}
// The count stops at zero. An object with one reference goes to 0 on the first release; a second
// is logged, adds one to over_releases and leaves the count at 0.
template <class I>
ULONG STDMETHODCALLTYPE release(I* p) {
    Object* o = owner(p);
    if (o->refs <= 0) {
        ++over_releases;
        log_line(std::string("over-release of ") + o->kind);
        return 0;
    }
    // The memory stays: a late call or release is logged instead of crashing the program.
    return static_cast<ULONG>(--o->refs);
}
// Fills the three IUnknown slots that start every table, with versions made for that interface
// type.
template <class I>
ComUnknownSlots<I> unknown() {
    return {query<I>, add_ref<I>, release<I>};
}
// The reverse of owner(): turns a Face into the interface pointer the program sees. The Face must
// carry the table of that same interface.
template <class I>
I* as(Face& f) {
    return reinterpret_cast<I*>(&f);
}

// Handlers the program handed in are its objects: hold one reference while they are kept.
template <class H>
H* keep(H* handler) {
    // Completion handlers get the matching Release in the deferred call once they have been
    // invoked; event handlers stay in their view's lists. A null handler is passed through.
    if (handler) handler->lpVtbl->unknown.AddRef(handler);
    return handler;
}

// ---- settings, arguments, requests ----

struct Settings : Object {
    // The table pointer starts as null because the table is defined further down: its functions
    // need the complete type. The constructor, defined after the table, sets it. The other objects
    // here follow the same order.
    Face f{nullptr, this};
    std::string view;
    Settings(std::string v);
    void* face(REFIID iid) override { return IsEqualGUID(iid, IID_ICoreWebView2Settings) ? &f : nullptr; }
    // Settings are only logged, under the name of the view they came from; no value is kept and
    // none changes how the view behaves.
    static HRESULT set(ICoreWebView2Settings* p, const char* name, BOOL on) {
        log_line(self<Settings>(p)->view + " setting " + name + " " + (on ? "1" : "0"));
        return S_OK;
    }
};
// Starting from an empty table leaves each slot not assigned below null. When the program begins
// to call another method of an interface, its slot has to be filled here first; the same holds for
// the other tables.
const ICoreWebView2SettingsVtbl settings_vtbl = [] {
    ICoreWebView2SettingsVtbl t{};
    t.unknown = unknown<ICoreWebView2Settings>();
    t.put_IsScriptEnabled = [](ICoreWebView2Settings* p, BOOL v) { return Settings::set(p, "IsScriptEnabled", v); };
    t.put_AreDefaultScriptDialogsEnabled = [](ICoreWebView2Settings* p, BOOL v) {
        return Settings::set(p, "AreDefaultScriptDialogsEnabled", v);
    };
    t.put_IsStatusBarEnabled = [](ICoreWebView2Settings* p, BOOL v) { return Settings::set(p, "IsStatusBarEnabled", v); };
    t.put_AreDevToolsEnabled = [](ICoreWebView2Settings* p, BOOL v) { return Settings::set(p, "AreDevToolsEnabled", v); };
    t.put_AreDefaultContextMenusEnabled = [](ICoreWebView2Settings* p, BOOL v) {
        return Settings::set(p, "AreDefaultContextMenusEnabled", v);
    };
    return t;
}();
Settings::Settings(std::string v) : Object("settings"), view(std::move(v)) { f.lpVtbl = &settings_vtbl; }

// COM strings passed out belong to the caller, who frees them with CoTaskMemFree, so each call
// hands out a fresh copy from that allocator. The extra element is for the terminator.
HRESULT give_string(const std::wstring& s, LPWSTR* out) {
    *out = static_cast<LPWSTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(wchar_t)));
    if (!*out) return E_OUTOFMEMORY;
    std::wmemcpy(*out, s.c_str(), s.size() + 1);
    return S_OK;
}

// Carries one navigation to the handlers and their verdict back: put_Cancel stores it here and
// run_navigation reads it once they have all been called.
struct StartingArgs : Object {
    Face f{nullptr, this};
    std::wstring uri;
    BOOL user = FALSE, cancel = FALSE;
    StartingArgs();
    void* face(REFIID iid) override {
        return IsEqualGUID(iid, IID_ICoreWebView2NavigationStartingEventArgs) ? &f : nullptr;
    }
};
const ICoreWebView2NavigationStartingEventArgsVtbl starting_vtbl = [] {
    ICoreWebView2NavigationStartingEventArgsVtbl t{};
    t.unknown = unknown<ICoreWebView2NavigationStartingEventArgs>();
    t.get_Uri = [](ICoreWebView2NavigationStartingEventArgs* p, LPWSTR* out) {
        return give_string(self<StartingArgs>(p)->uri, out);
    };
    t.get_IsUserInitiated = [](ICoreWebView2NavigationStartingEventArgs* p, BOOL* out) {
        *out = self<StartingArgs>(p)->user;
        return S_OK;
    };
    t.put_Cancel = [](ICoreWebView2NavigationStartingEventArgs* p, BOOL v) {
        self<StartingArgs>(p)->cancel = v;
        return S_OK;
    };
    return t;
}();
StartingArgs::StartingArgs() : Object("navigation starting args") { f.lpVtbl = &starting_vtbl; }

struct CompletedArgs : Object {
    Face f{nullptr, this};
    BOOL success = TRUE;
    CompletedArgs();
    void* face(REFIID iid) override {
        return IsEqualGUID(iid, IID_ICoreWebView2NavigationCompletedEventArgs) ? &f : nullptr;
    }
};
const ICoreWebView2NavigationCompletedEventArgsVtbl completed_vtbl = [] {
    ICoreWebView2NavigationCompletedEventArgsVtbl t{};
    t.unknown = unknown<ICoreWebView2NavigationCompletedEventArgs>();
    t.get_IsSuccess = [](ICoreWebView2NavigationCompletedEventArgs* p, BOOL* out) {
        *out = self<CompletedArgs>(p)->success;
        return S_OK;
    };
    return t;
}();
CompletedArgs::CompletedArgs() : Object("navigation completed args") { f.lpVtbl = &completed_vtbl; }

struct WindowArgs : Object {
    Face f{nullptr, this};
    std::wstring uri;
    BOOL user = FALSE, handled = FALSE;
    WindowArgs();
    void* face(REFIID iid) override {
        return IsEqualGUID(iid, IID_ICoreWebView2NewWindowRequestedEventArgs) ? &f : nullptr;
    }
};
const ICoreWebView2NewWindowRequestedEventArgsVtbl window_vtbl = [] {
    ICoreWebView2NewWindowRequestedEventArgsVtbl t{};
    t.unknown = unknown<ICoreWebView2NewWindowRequestedEventArgs>();
    t.get_Uri = [](ICoreWebView2NewWindowRequestedEventArgs* p, LPWSTR* out) {
        return give_string(self<WindowArgs>(p)->uri, out);
    };
    t.put_Handled = [](ICoreWebView2NewWindowRequestedEventArgs* p, BOOL v) {
        self<WindowArgs>(p)->handled = v;
        return S_OK;
    };
    t.get_IsUserInitiated = [](ICoreWebView2NewWindowRequestedEventArgs* p, BOOL* out) {
        *out = self<WindowArgs>(p)->user;
        return S_OK;
    };
    return t;
}();
WindowArgs::WindowArgs() : Object("new window args") { f.lpVtbl = &window_vtbl; }

struct Request : Object {
    Face f{nullptr, this};
    std::wstring uri;
    Request();
    void* face(REFIID iid) override { return IsEqualGUID(iid, IID_ICoreWebView2WebResourceRequest) ? &f : nullptr; }
};
const ICoreWebView2WebResourceRequestVtbl request_vtbl = [] {
    ICoreWebView2WebResourceRequestVtbl t{};
    t.unknown = unknown<ICoreWebView2WebResourceRequest>();
    t.get_Uri = [](ICoreWebView2WebResourceRequest* p, LPWSTR* out) { return give_string(self<Request>(p)->uri, out); };
    return t;
}();
Request::Request() : Object("resource request") { f.lpVtbl = &request_vtbl; }

struct Response : Object {
    Face f{nullptr, this};
    int status = 0;
    std::string reason;
    Response();
    void* face(REFIID iid) override { return IsEqualGUID(iid, IID_ICoreWebView2WebResourceResponse) ? &f : nullptr; }
};
// Holds the IUnknown slots alone: the program can pass a response around and release it, while
// status and reason are read straight from the object by raise_resource.
const ICoreWebView2WebResourceResponseVtbl response_vtbl{unknown<ICoreWebView2WebResourceResponse>()};
Response::Response() : Object("resource response") { f.lpVtbl = &response_vtbl; }

// Joins a request, its resource context and the handler's answer. The request is made together
// with the arguments and its first reference is theirs; the response stays null unless a handler
// sets one.
struct ResourceArgs : Object {
    Face f{nullptr, this};
    Request* request = new Request;
    int context = 0;
    Response* response = nullptr;
    ResourceArgs();
    void* face(REFIID iid) override {
        return IsEqualGUID(iid, IID_ICoreWebView2WebResourceRequestedEventArgs) ? &f : nullptr;
    }
};
const ICoreWebView2WebResourceRequestedEventArgsVtbl resource_vtbl = [] {
    ICoreWebView2WebResourceRequestedEventArgsVtbl t{};
    t.unknown = unknown<ICoreWebView2WebResourceRequestedEventArgs>();
    t.get_Request = [](ICoreWebView2WebResourceRequestedEventArgs* p, ICoreWebView2WebResourceRequest** out) {
        Request* r = self<ResourceArgs>(p)->request;
        // The caller gets its own reference and must release it; the arguments keep theirs until
        // raise_resource drops it.
        ++r->refs;
        *out = as<ICoreWebView2WebResourceRequest>(r->f);
        return S_OK;
    };
    t.put_Response = [](ICoreWebView2WebResourceRequestedEventArgs* p, ICoreWebView2WebResourceResponse* r) {
        auto* a = self<ResourceArgs>(p);
        // The response has to come from CreateWebResourceResponse of this DLL, since owner() reads
        // it as a Face. The added reference lets the handler release its own right after setting
        // it; null means no answer.
        a->response = r ? static_cast<Response*>(owner(r)) : nullptr;
        if (a->response) ++a->response->refs;
        return S_OK;
    };
    t.get_ResourceContext = [](ICoreWebView2WebResourceRequestedEventArgs* p, COREWEBVIEW2_WEB_RESOURCE_CONTEXT* out) {
        *out = static_cast<COREWEBVIEW2_WEB_RESOURCE_CONTEXT>(self<ResourceArgs>(p)->context);
        return S_OK;
    };
    return t;
}();
ResourceArgs::ResourceArgs() : Object("resource args") { f.lpVtbl = &resource_vtbl; }

// One object behind two interfaces: a pointer to the first can be queried for the second, and both
// sets of setters write the same fields and share one count. Values are stored unchecked and come
// out in the log line of Print.
struct PrintSettings : Object {
    Face f1{nullptr, this}, f2{nullptr, this};
    int orientation = 0, copies = 1;
    BOOL backgrounds = FALSE, header = TRUE;
    std::string printer;
    PrintSettings();
    void* face(REFIID iid) override {
        if (IsEqualGUID(iid, IID_ICoreWebView2PrintSettings)) return &f1;
        if (IsEqualGUID(iid, IID_ICoreWebView2PrintSettings2)) return &f2;
        return nullptr;
    }
};
const ICoreWebView2PrintSettingsVtbl print_settings_vtbl = [] {
    ICoreWebView2PrintSettingsVtbl t{};
    t.unknown = unknown<ICoreWebView2PrintSettings>();
    t.put_Orientation = [](ICoreWebView2PrintSettings* p, COREWEBVIEW2_PRINT_ORIENTATION v) {
        self<PrintSettings>(p)->orientation = v;
        return S_OK;
    };
    t.put_ShouldPrintBackgrounds = [](ICoreWebView2PrintSettings* p, BOOL v) {
        self<PrintSettings>(p)->backgrounds = v;
        return S_OK;
    };
    t.put_ShouldPrintHeaderAndFooter = [](ICoreWebView2PrintSettings* p, BOOL v) {
        self<PrintSettings>(p)->header = v;
        return S_OK;
    };
    return t;
}();
const ICoreWebView2PrintSettings2Vtbl print_settings2_vtbl = [] {
    ICoreWebView2PrintSettings2Vtbl t{};
    t.unknown = unknown<ICoreWebView2PrintSettings2>();
    t.put_Copies = [](ICoreWebView2PrintSettings2* p, INT32 v) {
        self<PrintSettings>(p)->copies = v;
        return S_OK;
    };
    t.put_PrinterName = [](ICoreWebView2PrintSettings2* p, LPCWSTR v) {
        self<PrintSettings>(p)->printer = utf8(v);
        return S_OK;
    };
    return t;
}();
PrintSettings::PrintSettings() : Object("print settings") {
    f1.lpVtbl = &print_settings_vtbl;
    f2.lpVtbl = &print_settings2_vtbl;
}

// ---- the environment, controllers and views ----

struct View;
std::vector<View*> views;  // in the order made: v0 the letter view, v1 the print view

// A view keeps the handlers the program registers, in order, and raises events by calling them
// directly on the current thread. Navigations the program asks for arrive here through later(),
// those of the test from the command timer.
struct View : Object {
    Face f1{nullptr, this}, f3{nullptr, this}, f16{nullptr, this};
    std::string name;
    std::vector<ICoreWebView2NavigationStartingEventHandler*> starting;
    std::vector<ICoreWebView2NavigationCompletedEventHandler*> completed;
    std::vector<ICoreWebView2NewWindowRequestedEventHandler*> windows;
    std::vector<ICoreWebView2WebResourceRequestedEventHandler*> resources;
    // Text of the last successful NavigateToString, kept so that ExecuteScript can answer with the
    // length of its body.
    std::wstring last_html;
    View();
    void* face(REFIID iid) override {
        if (IsEqualGUID(iid, IID_ICoreWebView2)) return &f1;
        if (IsEqualGUID(iid, IID_ICoreWebView2_3)) return &f3;
        if (IsEqualGUID(iid, IID_ICoreWebView2_16)) return &f16;
        return nullptr;
    }
    ICoreWebView2* me() { return as<ICoreWebView2>(f1); }

    // Raises NavigationStarting; when nothing cancelled it, NavigationCompleted.
    void run_navigation(const std::wstring& uri, bool user, const std::string& shown) {
        // The arguments live for this one event: they start with one reference, which is dropped
        // once the handlers have run. A handler that stores them without AddRef and uses them
        // afterwards shows up as a late call.
        auto* a = new StartingArgs;
        a->uri = uri;
        a->user = user ? TRUE : FALSE;
        for (auto* h : starting) h->lpVtbl->Invoke(h, me(), as<ICoreWebView2NavigationStartingEventArgs>(a->f));
        // `shown` stands in for the address in the log, so a letter loaded from a string is logged
        // as "data:". The line comes after the handlers because only then is the cancel flag
        // final.
        log_line(name + " navigation " + shown + " user=" + (user ? "1" : "0") + " cancel=" + (a->cancel ? "1" : "0"));
        const bool go = !a->cancel;
        --a->refs;
        // A cancelled navigation ends here: the completed handlers are not called, not even with a
        // failure.
        if (!go) return;
        auto* c = new CompletedArgs;
        for (auto* h : completed) h->lpVtbl->Invoke(h, me(), as<ICoreWebView2NavigationCompletedEventArgs>(c->f));
        --c->refs;
    }
    void raise_new_window(const std::wstring& uri, bool user) {
        auto* a = new WindowArgs;
        a->uri = uri;
        a->user = user ? TRUE : FALSE;
        for (auto* h : windows) h->lpVtbl->Invoke(h, me(), as<ICoreWebView2NewWindowRequestedEventArgs>(a->f));
        log_line(name + " new_window " + utf8(uri.c_str()) + " user=" + (user ? "1" : "0") +
                 " handled=" + (a->handled ? "1" : "0"));
        --a->refs;
    }
    // Asks the handlers about one resource and logs their answer: "allowed" when none set a
    // response, otherwise its status and reason, so status 403 with reason "Forbidden" gives "403
    // Forbidden". The filters the program added are not consulted; each command reaches all the
    // handlers.
    void raise_resource(const std::wstring& uri, int context) {
        auto* a = new ResourceArgs;
        a->request->uri = uri;
        a->context = context;
        for (auto* h : resources) h->lpVtbl->Invoke(h, me(), as<ICoreWebView2WebResourceRequestedEventArgs>(a->f));
        std::string answer = "allowed";
        if (a->response) answer = std::to_string(a->response->status) + " " + a->response->reason;
        log_line(name + " resource " + std::to_string(context) + " " + utf8(uri.c_str()) + " " + answer);
        // Drops the request's first reference, the one put_Response took and the arguments' own.
        // What the handlers fetched or made is theirs to release.
        --a->request->refs;
        if (a->response) --a->response->refs;
        --a->refs;
    }
};

template <class I>
View* view_of(I* p) {
    return self<View>(p);
}

// Counts the wide characters between the end of the opening body tag and the last closing one. For
// "<body>Hi</body>" the '>' is at 5 and the closing tag at 8, so 8 - 5 - 1 = 2. If either tag is
// missing the length is 0. The search is case-sensitive.
HRESULT body_length_json(const std::wstring& html, std::wstring& json) {
    const size_t open = html.find(L"<body");
    const size_t start = open == std::wstring::npos ? std::wstring::npos : html.find(L'>', open);
    const size_t end = html.rfind(L"</body>");
    size_t length = 0;
    if (start != std::wstring::npos && end != std::wstring::npos && end > start) length = end - start - 1;
    json = std::to_wstring(length);
    return S_OK;
}

const ICoreWebView2Vtbl view_vtbl = [] {
    ICoreWebView2Vtbl t{};
    t.unknown = unknown<ICoreWebView2>();
    t.get_Settings = [](ICoreWebView2* p, ICoreWebView2Settings** out) {
        // Each call makes a new object whose first reference goes to the caller. Nothing is lost
        // by that, as settings hold only the view's name.
        auto* s = new Settings(view_of(p)->name);
        *out = as<ICoreWebView2Settings>(s->f);
        return S_OK;
    };
    t.Navigate = [](ICoreWebView2* p, LPCWSTR uri) {
        View* v = view_of(p);
        log_line(v->name + " navigate " + utf8(uri));
        // The caller's string need not outlive this call, so the deferred navigation works on a
        // copy.
        const std::wstring u = uri ? uri : L"";
        // Held until the navigation has run. Without it a program that releases the view in the
        // meantime would leave the count at zero, and calls its handlers make on the view would be
        // logged as late.
        ++v->refs;
        later([v, u] {
            v->run_navigation(u, false, utf8(u.c_str()));
            --v->refs;
        });
        return S_OK;
    };
    t.NavigateToString = [](ICoreWebView2* p, LPCWSTR html) {
        View* v = view_of(p);
        const HRESULT hr = failure_of("navigate_to_string");
        log_line(v->name + " navigate_to_string " + hex(hr) + " " + utf8(html));
        // A failing step returns the code to the caller straight away: no navigation is queued,
        // and last_html keeps the text loaded before.
        if (FAILED(hr)) return hr;
        v->last_html = html ? html : L"";
        ++v->refs;
        later([v] {
            // Handlers see only this fixed data address, not the letter's text, and the navigation
            // doesn't count as started by the user.
            v->run_navigation(L"data:text/html;charset=utf-8,", false, "data:");
            --v->refs;
        });
        return S_OK;
    };
    t.add_NavigationStarting = [](ICoreWebView2* p, ICoreWebView2NavigationStartingEventHandler* h,
                                  EventRegistrationToken* token) {
        View* v = view_of(p);
        v->starting.push_back(keep(h));
        // The token is the list's length after adding, so the first handler gets 1 and the second
        // 2. Each event has its own list, so equal tokens can turn up for different events.
        if (token) token->value = static_cast<int64_t>(v->starting.size());
        log_line(v->name + " handler NavigationStarting");
        return S_OK;
    };
    t.add_NavigationCompleted = [](ICoreWebView2* p, ICoreWebView2NavigationCompletedEventHandler* h,
                                   EventRegistrationToken* token) {
        View* v = view_of(p);
        v->completed.push_back(keep(h));
        if (token) token->value = static_cast<int64_t>(v->completed.size());
        log_line(v->name + " handler NavigationCompleted");
        return S_OK;
    };
    // The script is logged, not run. Whatever it asks, the answer is the body length of last_html,
    // so it only suits scripts that measure the letter.
    t.ExecuteScript = [](ICoreWebView2* p, LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* h) {
        View* v = view_of(p);
        log_line(v->name + " script " + utf8(script));
        std::wstring json;
        // Worked out now rather than in the deferred call, so loading another letter before the
        // handler runs doesn't change this answer.
        body_length_json(v->last_html, json);
        keep(h);
        later([h, json] {
            if (!h) return;
            // The JSON text lives in the queued function, so the pointer is good only during the
            // call; a handler that needs it longer has to copy it.
            for (int i = completions(); i > 0; --i) h->lpVtbl->Invoke(h, S_OK, json.c_str());
            h->lpVtbl->unknown.Release(h);
        });
        return S_OK;
    };
    t.add_NewWindowRequested = [](ICoreWebView2* p, ICoreWebView2NewWindowRequestedEventHandler* h,
                                  EventRegistrationToken* token) {
        View* v = view_of(p);
        v->windows.push_back(keep(h));
        if (token) token->value = static_cast<int64_t>(v->windows.size());
        log_line(v->name + " handler NewWindowRequested");
        return S_OK;
    };
    t.add_WebResourceRequested = [](ICoreWebView2* p, ICoreWebView2WebResourceRequestedEventHandler* h,
                                    EventRegistrationToken* token) {
        View* v = view_of(p);
        v->resources.push_back(keep(h));
        if (token) token->value = static_cast<int64_t>(v->resources.size());
        log_line(v->name + " handler WebResourceRequested");
        return S_OK;
    };
    // Filters are recorded in the log but not stored, so a test checks the patterns there and
    // raises resource events itself by command.
    t.AddWebResourceRequestedFilter = [](ICoreWebView2* p, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
        log_line(view_of(p)->name + " filter " + utf8(uri) + " " + std::to_string(static_cast<int>(context)));
        return S_OK;
    };
    return t;
}();

const ICoreWebView2_3Vtbl view3_vtbl = [] {
    ICoreWebView2_3Vtbl t{};
    t.unknown = unknown<ICoreWebView2_3>();
    // Only logged: no host name is really mapped and no file of the folder is served.
    t.SetVirtualHostNameToFolderMapping = [](ICoreWebView2_3* p, LPCWSTR host, LPCWSTR folder,
                                             COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND kind) {
        log_line(view_of(p)->name + " mapping " + utf8(host) + " " + utf8(folder) + " " +
                 std::to_string(static_cast<int>(kind)));
        return S_OK;
    };
    return t;
}();

const ICoreWebView2_16Vtbl view16_vtbl = [] {
    ICoreWebView2_16Vtbl t{};
    t.unknown = unknown<ICoreWebView2_16>();
    // Printing can fail in two places. A "print_call" failure is returned here and the handler is
    // never called; a "print" failure lets this call succeed and reaches the handler as its result
    // code.
    t.Print = [](ICoreWebView2_16* p, ICoreWebView2PrintSettings* settings, ICoreWebView2PrintCompletedHandler* h) {
        View* v = view_of(p);
        const HRESULT call = failure_of("print_call");
        // The settings are read and logged during the call, so the program may release them as
        // soon as it returns. A null pointer is allowed and logged as "no settings".
        auto* s = settings ? static_cast<PrintSettings*>(owner(settings)) : nullptr;
        log_line(v->name + " print " + hex(call) + (s ? " orientation=" + std::to_string(s->orientation) +
                                                             " copies=" + std::to_string(s->copies) + " printer=" +
                                                             s->printer + " backgrounds=" +
                                                             std::to_string(s->backgrounds) + " header=" +
                                                             std::to_string(s->header)
                                                       : std::string(" no settings")));
        if (FAILED(call)) return call;
        const char* status = std::getenv("QM_WEBVIEW2_STANDIN_PRINT_STATUS");
        // Without the variable the status is 0. It is passed on apart from the result code, so a
        // test can combine a successful call with any status.
        const auto print_status = static_cast<COREWEBVIEW2_PRINT_STATUS>(status ? std::atoi(status) : 0);
        const HRESULT done = failure_of("print");
        keep(h);
        later([h, done, print_status] {
            if (!h) return;
            for (int i = completions(); i > 0; --i) h->lpVtbl->Invoke(h, done, print_status);
            h->lpVtbl->unknown.Release(h);
        });
        return S_OK;
    };
    return t;
}();

// Offers the base environment interface and the later one that makes print settings. A program
// that holds the first reaches the second by QueryInterface.
struct Environment : Object {
    Face f1{nullptr, this}, f6{nullptr, this};
    Environment();
    void* face(REFIID iid) override {
        if (IsEqualGUID(iid, IID_ICoreWebView2Environment)) return &f1;
        if (IsEqualGUID(iid, IID_ICoreWebView2Environment6)) return &f6;
        return nullptr;
    }
};

// Defined here because it needs all three view tables.
View::View() : Object("view") {
    f1.lpVtbl = &view_vtbl;
    f3.lpVtbl = &view3_vtbl;
    f16.lpVtbl = &view16_vtbl;
    // The name is taken before the view joins the list, so it equals its index: the first is "v0"
    // at 0. Views are not removed from the list, so the numbers used in commands stay valid after
    // the program has released a view.
    name = "v" + std::to_string(views.size());
    views.push_back(this);
}

// Made together with its view and stands between program and view: most of its methods just write
// a log line under the view's name. Only the bounds are stored, to be read back through
// get_Bounds.
struct Controller : Object {
    Face f1{nullptr, this}, f2{nullptr, this}, f3{nullptr, this};
    View* view = nullptr;
    RECT bounds{};
    Controller();
    void* face(REFIID iid) override {
        if (IsEqualGUID(iid, IID_ICoreWebView2Controller)) return &f1;
        if (IsEqualGUID(iid, IID_ICoreWebView2Controller2)) return &f2;
        if (IsEqualGUID(iid, IID_ICoreWebView2Controller3)) return &f3;
        return nullptr;
    }
};
const ICoreWebView2ControllerVtbl controller_vtbl = [] {
    ICoreWebView2ControllerVtbl t{};
    t.unknown = unknown<ICoreWebView2Controller>();
    t.put_IsVisible = [](ICoreWebView2Controller* p, BOOL v) {
        log_line(self<Controller>(p)->view->name + " visible " + (v ? "1" : "0"));
        return S_OK;
    };
    t.get_Bounds = [](ICoreWebView2Controller* p, RECT* out) {
        *out = self<Controller>(p)->bounds;
        return S_OK;
    };
    t.put_Bounds = [](ICoreWebView2Controller* p, RECT r) {
        auto* c = self<Controller>(p);
        c->bounds = r;
        log_line(c->view->name + " bounds " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                 std::to_string(r.right) + " " + std::to_string(r.bottom));
        return S_OK;
    };
    t.get_CoreWebView2 = [](ICoreWebView2Controller* p, ICoreWebView2** out) {
        View* v = self<Controller>(p)->view;
        // The caller receives its own reference, on top of the one the controller holds from
        // making the view.
        ++v->refs;
        *out = v->me();
        return S_OK;
    };
    return t;
}();
const ICoreWebView2Controller2Vtbl controller2_vtbl = [] {
    ICoreWebView2Controller2Vtbl t{};
    t.unknown = unknown<ICoreWebView2Controller2>();
    t.put_DefaultBackgroundColor = [](ICoreWebView2Controller2* p, COREWEBVIEW2_COLOR c) {
        // The colour is logged in the order alpha, red, green, blue, so opaque white reads "255
        // 255 255 255".
        log_line(self<Controller>(p)->view->name + " background " + std::to_string(c.A) + " " + std::to_string(c.R) +
                 " " + std::to_string(c.G) + " " + std::to_string(c.B));
        return S_OK;
    };
    return t;
}();
const ICoreWebView2Controller3Vtbl controller3_vtbl = [] {
    ICoreWebView2Controller3Vtbl t{};
    t.unknown = unknown<ICoreWebView2Controller3>();
    t.put_ShouldDetectMonitorScaleChanges = [](ICoreWebView2Controller3* p, BOOL v) {
        log_line(self<Controller>(p)->view->name + " scale_changes " + (v ? "1" : "0"));
        return S_OK;
    };
    return t;
}();
Controller::Controller() : Object("controller") {
    f1.lpVtbl = &controller_vtbl;
    f2.lpVtbl = &controller2_vtbl;
    f3.lpVtbl = &controller3_vtbl;
    // Making the view here, in the deferred completion, is what numbers the views: the controller
    // whose completion runs first gets "v0". A controller that fails uses up no number.
    view = new View;
}

const ICoreWebView2EnvironmentVtbl environment_vtbl = [] {
    ICoreWebView2EnvironmentVtbl t{};
    t.unknown = unknown<ICoreWebView2Environment>();
    // Like the environment, a controller can fail in two ways: "controller_call" is returned at
    // once with no completion, while "controller" is looked up in the deferred call and handed to
    // the handler with a null controller.
    t.CreateCoreWebView2Controller = [](ICoreWebView2Environment* p, HWND parent,
                                        ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* h) {
        // The returned object isn't needed; the call is made for its check that the environment
        // hasn't been released already.
        self<Environment>(p);
        wchar_t cls[64] = L"";
        // The parent's class name tells the test in which window the view was asked for; it stays
        // empty when the handle isn't a window.
        GetClassNameW(parent, cls, 64);
        const HRESULT call = failure_of("controller_call");
        log_line("controller parent=" + utf8(cls) + " call=" + hex(call));
        if (FAILED(call)) return call;
        keep(h);
        later([h] {
            const HRESULT hr = failure_of("controller");
            Controller* c = FAILED(hr) ? nullptr : new Controller;
            log_line("controller done " + hex(hr) + (c ? " " + c->view->name : std::string()));
            // When completions are doubled, both rounds pass the same controller, so a program
            // that sets itself up twice does so on one object and the log shows its calls doubled.
            for (int i = completions(); i > 0; --i) h->lpVtbl->Invoke(h, hr, c ? as<ICoreWebView2Controller>(c->f1) : nullptr);
            // From here the count is made up of what the program added. If its handler didn't call
            // AddRef, the count is now 0 and each further use is logged as a late call.
            if (c) --c->refs;  // the runtime's own reference for the call
            h->lpVtbl->unknown.Release(h);
        });
        return S_OK;
    };
    // The body stream and the header text are ignored; only status and reason are kept, for the
    // log line of raise_resource. The first reference goes to the caller.
    t.CreateWebResourceResponse = [](ICoreWebView2Environment* p, IStream*, int status, LPCWSTR reason, LPCWSTR,
                                     ICoreWebView2WebResourceResponse** out) {
        self<Environment>(p);
        auto* r = new Response;
        r->status = status;
        r->reason = utf8(reason);
        *out = as<ICoreWebView2WebResourceResponse>(r->f);
        return S_OK;
    };
    return t;
}();
const ICoreWebView2Environment6Vtbl environment6_vtbl = [] {
    ICoreWebView2Environment6Vtbl t{};
    t.unknown = unknown<ICoreWebView2Environment6>();
    // Hands out the first of the two faces; copies and printer name are set through the second,
    // which the program gets by QueryInterface on this one.
    t.CreatePrintSettings = [](ICoreWebView2Environment6* p, ICoreWebView2PrintSettings** out) {
        self<Environment>(p);
        auto* s = new PrintSettings;
        *out = as<ICoreWebView2PrintSettings>(s->f1);
        return S_OK;
    };
    return t;
}();
Environment::Environment() : Object("environment") {
    f1.lpVtbl = &environment_vtbl;
    f6.lpVtbl = &environment6_vtbl;
}

// Shared by both exported functions; `way` records in the log which one the program used. An
// "entry" failure is returned at once, an "environment" failure arrives through the handler with a
// null environment.
HRESULT create_environment(const char* way, PCWSTR user_data, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* h) {
    // Has to come before later(), which posts to this window; the first call also fixes the thread
    // on which the handlers run.
    ensure_pump();
    const HRESULT call = failure_of("entry");
    log_line(std::string("entry ") + way + " user_data=" + utf8(user_data) + " call=" + hex(call));
    if (FAILED(call)) return call;
    if (!h) return E_POINTER;
    keep(h);
    later([h] {
        const HRESULT hr = failure_of("environment");
        Environment* e = nullptr;
        if (SUCCEEDED(hr)) e = new Environment;
        log_line("environment done " + hex(hr));
        for (int i = completions(); i > 0; --i) h->lpVtbl->Invoke(h, hr, e ? as<ICoreWebView2Environment>(e->f1) : nullptr);
        if (e) --e->refs;  // the runtime keeps none of its own
        h->lpVtbl->unknown.Release(h);
    });
    return S_OK;
}

// ---- commands from the test ----

long command_offset = 0;

// Carries out one command line at once, without later(): the handlers have run and the result is
// logged before the next line is read. "navigate 0 1 URL" raises a navigation the user started in
// v0; "resource 1 3 URL" raises one with context 3 in v1.
void run_command(const std::string& line) {
    char verb[32] = "", url[2048] = "";
    int view = 0, number = 0;
    if (line == "counts") {
        log_line("counts over=" + std::to_string(over_releases) + " late=" + std::to_string(late_calls));
        return;
    }
    // All four fields are required and the address ends at the first blank. The widths 31 and 2047
    // leave room for the terminator in the buffers of 32 and 2048. A view number that hasn't been
    // made yet is logged as unknown instead of being used as an index.
    if (std::sscanf(line.c_str(), "%31s %d %d %2047s", verb, &view, &number, url) != 4 || view < 0 ||
        view >= static_cast<int>(views.size())) {
        log_line("unknown command " + line);
        return;
    }
    View* v = views[static_cast<size_t>(view)];
    const std::string name = verb;
    if (name == "navigate") v->run_navigation(wide(url), number != 0, url);
    else if (name == "new_window") v->raise_new_window(wide(url), number != 0);
    else if (name == "resource") v->raise_resource(wide(url), number);
    else log_line("unknown command " + line);
}

// Called by the 50 ms timer. Reads what was added to the file since the last round; when the file
// doesn't exist yet it simply returns and the next tick tries again.
void poll_commands() {
    const char* path = std::getenv("QM_WEBVIEW2_STANDIN_COMMANDS");
    if (!path) return;
    FILE* f = std::fopen(path, "rb");
    if (!f) return;
    // The offset counts raw bytes, which is why the file is opened in binary mode: text mode would
    // turn "\r\n" into one character and the sums would no longer fit.
    std::fseek(f, command_offset, SEEK_SET);
    std::string chunk;
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) chunk.append(buf, n);
    std::fclose(f);
    size_t done = 0;
    // Only lines that end in a newline are run. With "counts\nnavi" the first line runs and `done`
    // becomes 7; the half-written rest is read again from there once it is complete.
    for (size_t nl; (nl = chunk.find('\n', done)) != std::string::npos; done = nl + 1) {
        std::string line = chunk.substr(done, nl - done);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) run_command(line);
    }
    // Moves on by the finished lines only, so the file must be appended to and not rewritten: text
    // placed before the offset isn't read.
    command_offset += static_cast<long>(done);
}

}  // namespace

// Exported under the loader's name, for the copy that stands in as WebView2Loader.dll. The first
// argument and the options are ignored; the user data folder is only logged.
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR, PCWSTR user_data, void*, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* h) {
    return create_environment("loader", user_data, h);
}

// Exported for the program's direct way into a runtime, without the loader. Type 0 is logged as
// "runtime" and each other value as "runtime-other", so a test can tell which one was passed; both
// then behave alike.
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool, int runtime_type, PCWSTR user_data, void*, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* h) {
    return create_environment(runtime_type == 0 ? "runtime" : "runtime-other", user_data, h);
}
