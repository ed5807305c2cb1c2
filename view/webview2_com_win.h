// The part of the WebView2 runtime's COM interface that the letter view and the print view use,
// declared by hand as C vtables: every interface is an object whose first member points at its
// table of function pointers. Slots the program never calls are gaps; GAP(first, end) stands for
// slots first..end-1, so each named entry sits at the slot its comment gives (IUnknown holds 0-2).
// tests/view/webview2_abi_win_test.cpp checks every IID, slot and enum value here against
// tests/data/view/webview2_abi.tsv. Strings the runtime hands out are freed with CoTaskMemFree.
// Used on the UI thread, where the runtime calls every handler.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <cstdint>

#define QM_COM_GAP_NAME(first) gap_##first
#define GAP(first, end) void* QM_COM_GAP_NAME(first)[(end) - (first)];

struct EventRegistrationToken {
    int64_t value;
};
struct COREWEBVIEW2_COLOR {
    BYTE A, R, G, B;
};
enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT : int { COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL = 0 };
enum COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND : int { COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_ALLOW = 1 };
enum COREWEBVIEW2_PRINT_ORIENTATION : int {
    COREWEBVIEW2_PRINT_ORIENTATION_PORTRAIT = 0,
    COREWEBVIEW2_PRINT_ORIENTATION_LANDSCAPE = 1,
};
enum COREWEBVIEW2_PRINT_STATUS : int {
    COREWEBVIEW2_PRINT_STATUS_SUCCEEDED = 0,
    COREWEBVIEW2_PRINT_STATUS_PRINTER_UNAVAILABLE = 1,
    COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR = 2,
};

#define QM_COM_INTERFACE(name) \
    struct name##Vtbl;         \
    struct name {              \
        const name##Vtbl* lpVtbl; \
    };

// The environment: makes controllers and the resource filter's answers.
QM_COM_INTERFACE(ICoreWebView2Environment)
// The environment's sixth version: print settings.
QM_COM_INTERFACE(ICoreWebView2Environment6)
// A view inside a window: visibility, bounds, its view object.
QM_COM_INTERFACE(ICoreWebView2Controller)
// The controller's second version: the colour behind the page.
QM_COM_INTERFACE(ICoreWebView2Controller2)
// The controller's third version: following a monitor's scale.
QM_COM_INTERFACE(ICoreWebView2Controller3)
// The view object: settings, navigation, events, scripts.
QM_COM_INTERFACE(ICoreWebView2)
// The view's third version: a host name served from a folder.
QM_COM_INTERFACE(ICoreWebView2_3)
// The view's sixteenth version: printing without a dialog.
QM_COM_INTERFACE(ICoreWebView2_16)
// The view's switches (scripts, dialogs, menus, status bar, developer tools).
QM_COM_INTERFACE(ICoreWebView2Settings)
// A navigation about to start: its address, who started it, its cancel switch.
QM_COM_INTERFACE(ICoreWebView2NavigationStartingEventArgs)
// Our handler of NavigationStarting.
QM_COM_INTERFACE(ICoreWebView2NavigationStartingEventHandler)
// A navigation that ended: whether it succeeded.
QM_COM_INTERFACE(ICoreWebView2NavigationCompletedEventArgs)
// Our handler of NavigationCompleted.
QM_COM_INTERFACE(ICoreWebView2NavigationCompletedEventHandler)
// A page's request for a new window: its address, who asked, its handled switch.
QM_COM_INTERFACE(ICoreWebView2NewWindowRequestedEventArgs)
// Our handler of NewWindowRequested.
QM_COM_INTERFACE(ICoreWebView2NewWindowRequestedEventHandler)
// A resource the page asks for: the request, its context, the answer slot.
QM_COM_INTERFACE(ICoreWebView2WebResourceRequestedEventArgs)
// Our handler of WebResourceRequested.
QM_COM_INTERFACE(ICoreWebView2WebResourceRequestedEventHandler)
// A resource request: its address.
QM_COM_INTERFACE(ICoreWebView2WebResourceRequest)
// An answer to a resource request, made by the environment; only handed back.
QM_COM_INTERFACE(ICoreWebView2WebResourceResponse)
// Our completion handler of ExecuteScript.
QM_COM_INTERFACE(ICoreWebView2ExecuteScriptCompletedHandler)
// Our completion handler of Print.
QM_COM_INTERFACE(ICoreWebView2PrintCompletedHandler)
// Print settings: orientation, backgrounds, header and footer.
QM_COM_INTERFACE(ICoreWebView2PrintSettings)
// Print settings' second version: copies and the printer's name.
QM_COM_INTERFACE(ICoreWebView2PrintSettings2)
// Our completion handler of the environment's creation.
QM_COM_INTERFACE(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler)
// Our completion handler of a controller's creation.
QM_COM_INTERFACE(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler)

#define QM_COM_CALL HRESULT(STDMETHODCALLTYPE*

template <class T>
struct ComUnknownSlots {
    HRESULT(STDMETHODCALLTYPE* QueryInterface)(T*, REFIID, void**);
    ULONG(STDMETHODCALLTYPE* AddRef)(T*);
    ULONG(STDMETHODCALLTYPE* Release)(T*);
};

struct ICoreWebView2EnvironmentVtbl {
    ComUnknownSlots<ICoreWebView2Environment> unknown;
    QM_COM_CALL CreateCoreWebView2Controller)(ICoreWebView2Environment*, HWND parent,
                                              ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*);  // 3
    QM_COM_CALL CreateWebResourceResponse)(ICoreWebView2Environment*, IStream* content, int status,
                                           LPCWSTR reason, LPCWSTR headers,
                                           ICoreWebView2WebResourceResponse** response);  // 4
};

struct ICoreWebView2Environment6Vtbl {
    ComUnknownSlots<ICoreWebView2Environment6> unknown;
    GAP(3, 14)
    QM_COM_CALL CreatePrintSettings)(ICoreWebView2Environment6*, ICoreWebView2PrintSettings**);  // 14
};

struct ICoreWebView2ControllerVtbl {
    ComUnknownSlots<ICoreWebView2Controller> unknown;
    GAP(3, 4)
    QM_COM_CALL put_IsVisible)(ICoreWebView2Controller*, BOOL);    // 4
    QM_COM_CALL get_Bounds)(ICoreWebView2Controller*, RECT*);      // 5
    QM_COM_CALL put_Bounds)(ICoreWebView2Controller*, RECT);       // 6
    GAP(7, 25)
    QM_COM_CALL get_CoreWebView2)(ICoreWebView2Controller*, ICoreWebView2**);  // 25
};

struct ICoreWebView2Controller2Vtbl {
    ComUnknownSlots<ICoreWebView2Controller2> unknown;
    GAP(3, 27)
    QM_COM_CALL put_DefaultBackgroundColor)(ICoreWebView2Controller2*, COREWEBVIEW2_COLOR);  // 27
};

struct ICoreWebView2Controller3Vtbl {
    ComUnknownSlots<ICoreWebView2Controller3> unknown;
    GAP(3, 31)
    QM_COM_CALL put_ShouldDetectMonitorScaleChanges)(ICoreWebView2Controller3*, BOOL);  // 31
};

struct ICoreWebView2Vtbl {
    ComUnknownSlots<ICoreWebView2> unknown;
    QM_COM_CALL get_Settings)(ICoreWebView2*, ICoreWebView2Settings**);  // 3
    GAP(4, 5)
    QM_COM_CALL Navigate)(ICoreWebView2*, LPCWSTR uri);            // 5
    QM_COM_CALL NavigateToString)(ICoreWebView2*, LPCWSTR html);   // 6
    QM_COM_CALL add_NavigationStarting)(ICoreWebView2*, ICoreWebView2NavigationStartingEventHandler*,
                                        EventRegistrationToken*);  // 7
    GAP(8, 15)
    QM_COM_CALL add_NavigationCompleted)(ICoreWebView2*, ICoreWebView2NavigationCompletedEventHandler*,
                                         EventRegistrationToken*);  // 15
    GAP(16, 29)
    QM_COM_CALL ExecuteScript)(ICoreWebView2*, LPCWSTR script,
                               ICoreWebView2ExecuteScriptCompletedHandler*);  // 29
    GAP(30, 44)
    QM_COM_CALL add_NewWindowRequested)(ICoreWebView2*, ICoreWebView2NewWindowRequestedEventHandler*,
                                        EventRegistrationToken*);  // 44
    GAP(45, 55)
    QM_COM_CALL add_WebResourceRequested)(ICoreWebView2*, ICoreWebView2WebResourceRequestedEventHandler*,
                                          EventRegistrationToken*);  // 55
    GAP(56, 57)
    QM_COM_CALL AddWebResourceRequestedFilter)(ICoreWebView2*, LPCWSTR uri,
                                               COREWEBVIEW2_WEB_RESOURCE_CONTEXT);  // 57
};

struct ICoreWebView2_3Vtbl {
    ComUnknownSlots<ICoreWebView2_3> unknown;
    GAP(3, 71)
    QM_COM_CALL SetVirtualHostNameToFolderMapping)(ICoreWebView2_3*, LPCWSTR host, LPCWSTR folder,
                                                   COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND);  // 71
};

struct ICoreWebView2_16Vtbl {
    ComUnknownSlots<ICoreWebView2_16> unknown;
    GAP(3, 113)
    QM_COM_CALL Print)(ICoreWebView2_16*, ICoreWebView2PrintSettings*,
                       ICoreWebView2PrintCompletedHandler*);  // 113
};

struct ICoreWebView2SettingsVtbl {
    ComUnknownSlots<ICoreWebView2Settings> unknown;
    GAP(3, 4)
    QM_COM_CALL put_IsScriptEnabled)(ICoreWebView2Settings*, BOOL);  // 4
    GAP(5, 8)
    QM_COM_CALL put_AreDefaultScriptDialogsEnabled)(ICoreWebView2Settings*, BOOL);  // 8
    GAP(9, 10)
    QM_COM_CALL put_IsStatusBarEnabled)(ICoreWebView2Settings*, BOOL);  // 10
    GAP(11, 12)
    QM_COM_CALL put_AreDevToolsEnabled)(ICoreWebView2Settings*, BOOL);  // 12
    GAP(13, 14)
    QM_COM_CALL put_AreDefaultContextMenusEnabled)(ICoreWebView2Settings*, BOOL);  // 14
};

struct ICoreWebView2NavigationStartingEventArgsVtbl {
    ComUnknownSlots<ICoreWebView2NavigationStartingEventArgs> unknown;
    QM_COM_CALL get_Uri)(ICoreWebView2NavigationStartingEventArgs*, LPWSTR*);            // 3
    QM_COM_CALL get_IsUserInitiated)(ICoreWebView2NavigationStartingEventArgs*, BOOL*);  // 4
    GAP(5, 8)
    QM_COM_CALL put_Cancel)(ICoreWebView2NavigationStartingEventArgs*, BOOL);  // 8
};

struct ICoreWebView2NavigationCompletedEventArgsVtbl {
    ComUnknownSlots<ICoreWebView2NavigationCompletedEventArgs> unknown;
    QM_COM_CALL get_IsSuccess)(ICoreWebView2NavigationCompletedEventArgs*, BOOL*);  // 3
};

struct ICoreWebView2NewWindowRequestedEventArgsVtbl {
    ComUnknownSlots<ICoreWebView2NewWindowRequestedEventArgs> unknown;
    QM_COM_CALL get_Uri)(ICoreWebView2NewWindowRequestedEventArgs*, LPWSTR*);  // 3
    GAP(4, 6)
    QM_COM_CALL put_Handled)(ICoreWebView2NewWindowRequestedEventArgs*, BOOL);  // 6
    GAP(7, 8)
    QM_COM_CALL get_IsUserInitiated)(ICoreWebView2NewWindowRequestedEventArgs*, BOOL*);  // 8
};

struct ICoreWebView2WebResourceRequestedEventArgsVtbl {
    ComUnknownSlots<ICoreWebView2WebResourceRequestedEventArgs> unknown;
    QM_COM_CALL get_Request)(ICoreWebView2WebResourceRequestedEventArgs*, ICoreWebView2WebResourceRequest**);  // 3
    GAP(4, 5)
    QM_COM_CALL put_Response)(ICoreWebView2WebResourceRequestedEventArgs*, ICoreWebView2WebResourceResponse*);  // 5
    GAP(6, 7)
    QM_COM_CALL get_ResourceContext)(ICoreWebView2WebResourceRequestedEventArgs*,
                                     COREWEBVIEW2_WEB_RESOURCE_CONTEXT*);  // 7
};

struct ICoreWebView2WebResourceRequestVtbl {
    ComUnknownSlots<ICoreWebView2WebResourceRequest> unknown;
    QM_COM_CALL get_Uri)(ICoreWebView2WebResourceRequest*, LPWSTR*);  // 3
};

struct ICoreWebView2WebResourceResponseVtbl {
    ComUnknownSlots<ICoreWebView2WebResourceResponse> unknown;
};

struct ICoreWebView2PrintSettingsVtbl {
    ComUnknownSlots<ICoreWebView2PrintSettings> unknown;
    GAP(3, 4)
    QM_COM_CALL put_Orientation)(ICoreWebView2PrintSettings*, COREWEBVIEW2_PRINT_ORIENTATION);  // 4
    GAP(5, 20)
    QM_COM_CALL put_ShouldPrintBackgrounds)(ICoreWebView2PrintSettings*, BOOL);  // 20
    GAP(21, 24)
    QM_COM_CALL put_ShouldPrintHeaderAndFooter)(ICoreWebView2PrintSettings*, BOOL);  // 24
};

struct ICoreWebView2PrintSettings2Vtbl {
    ComUnknownSlots<ICoreWebView2PrintSettings2> unknown;
    GAP(3, 34)
    QM_COM_CALL put_Copies)(ICoreWebView2PrintSettings2*, INT32);  // 34
    GAP(35, 44)
    QM_COM_CALL put_PrinterName)(ICoreWebView2PrintSettings2*, LPCWSTR);  // 44
};

// The handlers the program implements: IUnknown and Invoke (slot 3).
struct ICoreWebView2NavigationStartingEventHandlerVtbl {
    ComUnknownSlots<ICoreWebView2NavigationStartingEventHandler> unknown;
    QM_COM_CALL Invoke)(ICoreWebView2NavigationStartingEventHandler*, ICoreWebView2* sender,
                        ICoreWebView2NavigationStartingEventArgs*);
};
struct ICoreWebView2NavigationCompletedEventHandlerVtbl {
    ComUnknownSlots<ICoreWebView2NavigationCompletedEventHandler> unknown;
    QM_COM_CALL Invoke)(ICoreWebView2NavigationCompletedEventHandler*, ICoreWebView2* sender,
                        ICoreWebView2NavigationCompletedEventArgs*);
};
struct ICoreWebView2NewWindowRequestedEventHandlerVtbl {
    ComUnknownSlots<ICoreWebView2NewWindowRequestedEventHandler> unknown;
    QM_COM_CALL Invoke)(ICoreWebView2NewWindowRequestedEventHandler*, ICoreWebView2* sender,
                        ICoreWebView2NewWindowRequestedEventArgs*);
};
struct ICoreWebView2WebResourceRequestedEventHandlerVtbl {
    ComUnknownSlots<ICoreWebView2WebResourceRequestedEventHandler> unknown;
    QM_COM_CALL Invoke)(ICoreWebView2WebResourceRequestedEventHandler*, ICoreWebView2* sender,
                        ICoreWebView2WebResourceRequestedEventArgs*);
};
struct ICoreWebView2ExecuteScriptCompletedHandlerVtbl {
    ComUnknownSlots<ICoreWebView2ExecuteScriptCompletedHandler> unknown;
    QM_COM_CALL Invoke)(ICoreWebView2ExecuteScriptCompletedHandler*, HRESULT, LPCWSTR json);
};
struct ICoreWebView2PrintCompletedHandlerVtbl {
    ComUnknownSlots<ICoreWebView2PrintCompletedHandler> unknown;
    QM_COM_CALL Invoke)(ICoreWebView2PrintCompletedHandler*, HRESULT, COREWEBVIEW2_PRINT_STATUS);
};
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerVtbl {
    ComUnknownSlots<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> unknown;
    QM_COM_CALL Invoke)(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*, HRESULT,
                        ICoreWebView2Environment*);
};
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerVtbl {
    ComUnknownSlots<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> unknown;
    QM_COM_CALL Invoke)(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*, HRESULT,
                        ICoreWebView2Controller*);
};

#undef QM_COM_CALL
#undef GAP
#undef QM_COM_GAP_NAME
#undef QM_COM_INTERFACE

// IIDs, from the runtime's public interface definitions.
inline constexpr GUID IID_ICoreWebView2Environment{0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
inline constexpr GUID IID_ICoreWebView2Environment6{0xe59ee362, 0xacbd, 0x4857, {0x9a, 0x8e, 0xd3, 0x64, 0x4d, 0x94, 0x59, 0xa9}};
inline constexpr GUID IID_ICoreWebView2Controller{0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
inline constexpr GUID IID_ICoreWebView2Controller2{0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
inline constexpr GUID IID_ICoreWebView2Controller3{0xf9614724, 0x5d2b, 0x41dc, {0xae, 0xf7, 0x73, 0xd6, 0x2b, 0x51, 0x54, 0x3b}};
inline constexpr GUID IID_ICoreWebView2{0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
inline constexpr GUID IID_ICoreWebView2_3{0xa0d6df20, 0x3b92, 0x416d, {0xaa, 0x0c, 0x43, 0x7a, 0x9c, 0x72, 0x78, 0x57}};
inline constexpr GUID IID_ICoreWebView2_16{0x0eb34dc9, 0x9f91, 0x41e1, {0x86, 0x39, 0x95, 0xcd, 0x59, 0x43, 0x90, 0x6b}};
inline constexpr GUID IID_ICoreWebView2Settings{0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
inline constexpr GUID IID_ICoreWebView2NavigationStartingEventArgs{0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
inline constexpr GUID IID_ICoreWebView2NavigationStartingEventHandler{0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
inline constexpr GUID IID_ICoreWebView2NavigationCompletedEventArgs{0x30d68b7d, 0x20d9, 0x4752, {0xa9, 0xca, 0xec, 0x84, 0x48, 0xfb, 0xb5, 0xc1}};
inline constexpr GUID IID_ICoreWebView2NavigationCompletedEventHandler{0xd33a35bf, 0x1c49, 0x4f98, {0x93, 0xab, 0x00, 0x6e, 0x05, 0x33, 0xfe, 0x1c}};
inline constexpr GUID IID_ICoreWebView2NewWindowRequestedEventArgs{0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};
inline constexpr GUID IID_ICoreWebView2NewWindowRequestedEventHandler{0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
inline constexpr GUID IID_ICoreWebView2WebResourceRequestedEventArgs{0x453e667f, 0x12c7, 0x49d4, {0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a}};
inline constexpr GUID IID_ICoreWebView2WebResourceRequestedEventHandler{0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
inline constexpr GUID IID_ICoreWebView2WebResourceRequest{0x97055cd4, 0x512c, 0x4264, {0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5}};
inline constexpr GUID IID_ICoreWebView2WebResourceResponse{0xaafcc94f, 0xfa27, 0x48fd, {0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9}};
inline constexpr GUID IID_ICoreWebView2ExecuteScriptCompletedHandler{0x49511172, 0xcc67, 0x4bca, {0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc}};
inline constexpr GUID IID_ICoreWebView2PrintCompletedHandler{0x8fd80075, 0xed08, 0x42db, {0x85, 0x70, 0xf5, 0xd1, 0x49, 0x77, 0x46, 0x1e}};
inline constexpr GUID IID_ICoreWebView2PrintSettings{0x377f3721, 0xc74e, 0x48ca, {0x8d, 0xb1, 0xdf, 0x68, 0xe5, 0x1d, 0x60, 0xe2}};
inline constexpr GUID IID_ICoreWebView2PrintSettings2{0xca7f0e1f, 0x3484, 0x41d1, {0x8c, 0x1a, 0x65, 0xcd, 0x44, 0xa6, 0x3f, 0x8d}};
inline constexpr GUID IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler{0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
inline constexpr GUID IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler{0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};

// Any interface pointer as the IUnknown it starts with.
template <class T>
inline void com_release(T*& p) {
    if (p) p->lpVtbl->unknown.Release(p);
    p = nullptr;
}
template <class T>
inline void com_add_ref(T* p) {
    if (p) p->lpVtbl->unknown.AddRef(p);
}
// Asks `from` for interface `iid` as `To`; null when it is not offered.
template <class To, class From>
inline To* com_query(From* from, const GUID& iid) {
    void* out = nullptr;
    if (!from || FAILED(from->lpVtbl->unknown.QueryInterface(from, iid, &out))) return nullptr;
    return static_cast<To*>(out);
}
