#!/usr/bin/env python3
"""Writes tests/data/view/webview2_abi.tsv from two public descriptions of the WebView2 ABI.

Usage: webview2_abi_table.py BINDINGS_RS WEBVIEW2_H > webview2_abi.tsv

BINDINGS_RS is the Rust bindings generated from the SDK's metadata; WEBVIEW2_H a MIDL-generated copy of
the SDK header. For every interface and method the program uses, the IID and the vtable slot (IUnknown's
three counted) are read from both; the script stops with an error when the two disagree, so the table
only ever holds facts both sources state.
"""
import re
import sys

# Interfaces and the methods the program calls on them or implements (header spelling).
USED = {
    "ICoreWebView2Environment": ["CreateCoreWebView2Controller", "CreateWebResourceResponse"],
    "ICoreWebView2Environment6": ["CreatePrintSettings"],
    "ICoreWebView2Controller": ["put_IsVisible", "get_Bounds", "put_Bounds", "get_CoreWebView2"],
    "ICoreWebView2Controller2": ["put_DefaultBackgroundColor"],
    "ICoreWebView2Controller3": ["put_ShouldDetectMonitorScaleChanges"],
    "ICoreWebView2": ["get_Settings", "Navigate", "NavigateToString", "add_NavigationStarting",
                      "add_NavigationCompleted", "ExecuteScript", "add_NewWindowRequested",
                      "AddWebResourceRequestedFilter", "add_WebResourceRequested"],
    "ICoreWebView2_3": ["SetVirtualHostNameToFolderMapping"],
    "ICoreWebView2_16": ["Print"],
    "ICoreWebView2Settings": ["put_IsScriptEnabled", "put_AreDefaultScriptDialogsEnabled",
                              "put_IsStatusBarEnabled", "put_AreDevToolsEnabled",
                              "put_AreDefaultContextMenusEnabled"],
    "ICoreWebView2NavigationStartingEventArgs": ["get_Uri", "get_IsUserInitiated", "put_Cancel"],
    "ICoreWebView2NavigationStartingEventHandler": ["Invoke"],
    "ICoreWebView2NavigationCompletedEventArgs": ["get_IsSuccess"],
    "ICoreWebView2NavigationCompletedEventHandler": ["Invoke"],
    "ICoreWebView2NewWindowRequestedEventArgs": ["get_Uri", "put_Handled", "get_IsUserInitiated"],
    "ICoreWebView2NewWindowRequestedEventHandler": ["Invoke"],
    "ICoreWebView2WebResourceRequestedEventArgs": ["get_Request", "put_Response", "get_ResourceContext"],
    "ICoreWebView2WebResourceRequestedEventHandler": ["Invoke"],
    "ICoreWebView2WebResourceRequest": ["get_Uri"],
    "ICoreWebView2WebResourceResponse": [],
    "ICoreWebView2ExecuteScriptCompletedHandler": ["Invoke"],
    "ICoreWebView2PrintCompletedHandler": ["Invoke"],
    "ICoreWebView2PrintSettings": ["put_Orientation", "put_ShouldPrintBackgrounds",
                                   "put_ShouldPrintHeaderAndFooter"],
    "ICoreWebView2PrintSettings2": ["put_Copies", "put_PrinterName"],
    "ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler": ["Invoke"],
    "ICoreWebView2CreateCoreWebView2ControllerCompletedHandler": ["Invoke"],
}
ENUMS = ["COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL", "COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_ALLOW",
         "COREWEBVIEW2_PRINT_ORIENTATION_PORTRAIT", "COREWEBVIEW2_PRINT_ORIENTATION_LANDSCAPE",
         "COREWEBVIEW2_PRINT_STATUS_SUCCEEDED", "COREWEBVIEW2_PRINT_STATUS_PRINTER_UNAVAILABLE",
         "COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR"]


def rust_name(c_name):
    if c_name.startswith("get_"):
        return c_name[4:]
    if c_name.startswith("put_"):
        return "Set" + c_name[4:]
    return c_name


def from_bindings(text):
    iids, vtbls = {}, {}
    for m in re.finditer(r"define_interface!\(\s*(\w+),\s*\w+,\s*0x([0-9a-f_]+)\s*\)", text):
        h = m.group(2).replace("_", "")
        iids[m.group(1)] = f"{h[0:8]}-{h[8:12]}-{h[12:16]}-{h[16:20]}-{h[20:32]}".upper()
    for m in re.finditer(r"pub struct (\w+)_Vtbl \{(.*?)\n\}", text, re.S):
        body = m.group(2)
        base = re.search(r"pub base__: ([\w:]+)_Vtbl", body)
        fields = []
        for f in re.findall(r"^\s*pub (\w+):", body, re.M):
            if f != "base__" and f not in fields:
                fields.append(f)
        vtbls[m.group(1)] = (base.group(1) if base else None, fields)

    def slots(name):
        if name == "windows_core::IUnknown":
            return ["QueryInterface", "AddRef", "Release"]
        base, fields = vtbls[name]
        return slots(base) + fields

    return iids, slots


def from_header(text):
    iids = {}
    for m in re.finditer(r'MIDL_INTERFACE\("([0-9a-fA-F-]+)"\)\s*(\w+)\s*:', text):
        iids[m.group(2)] = m.group(1).upper()
    tables = {}
    for m in re.finditer(r"typedef struct (\w+)Vtbl\s*\{(.*?)END_INTERFACE", text, re.S):
        tables[m.group(1)] = re.findall(r"\(\s*STDMETHODCALLTYPE \*(\w+)\s*\)", m.group(2))
    enums = {}
    for m in re.finditer(r"typedef\s*/\* \[v1_enum\] \*/\s*enum\s*\w+\s*\{(.*?)\}", text, re.S):
        for name, expr in re.findall(r"(\w+)\s*=\s*([^,]+?)\s*(?:,|$)", m.group(1).strip()):
            step = re.fullmatch(r"\(\s*(\w+)\s*\+\s*1\s*\)", expr)
            enums[name] = enums[step.group(1)] + 1 if step else int(expr, 0)
    return iids, tables, enums


def main():
    rust = open(sys.argv[1], encoding="utf-8").read()
    header = open(sys.argv[2], encoding="utf-8").read()
    r_iids, r_slots = from_bindings(rust)
    h_iids, h_tables, h_enums = from_header(header)
    rows = []
    for iface, methods in USED.items():
        if r_iids[iface] != h_iids[iface]:
            sys.exit(f"{iface}: IID {r_iids[iface]} in the bindings, {h_iids[iface]} in the header")
        rows.append(f"iid\t{iface}\t{h_iids[iface]}")
        r_table, h_table = r_slots(iface), h_tables[iface]
        for method in methods:
            hs, rs = h_table.index(method), r_table.index(rust_name(method))
            if hs != rs:
                sys.exit(f"{iface}::{method}: slot {rs} in the bindings, {hs} in the header")
            rows.append(f"slot\t{iface}\t{method}\t{hs}")
    for name in ENUMS:
        r = re.search(r"pub const " + name + r": \w+ =\s*\w+\((-?\d+)i32\);", rust)
        if not r or int(r.group(1)) != h_enums[name]:
            sys.exit(f"{name}: the two sources disagree")
        rows.append(f"enum\t{name}\t{h_enums[name]}")
    print("\n".join(rows))


main()
