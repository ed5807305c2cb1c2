// The hand-written WebView2 declarations against the ABI table taken from two public sources: a
// wrong IID, slot or enum value fails here instead of on a user's machine.
#include "view/webview2_com_win.h"

#include "support/test_data.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The expected values, read from the test data file. Keys are the plain names as the header spells
// them, so a lookup matches only when both sides use the same spelling. A repeated row would
// replace the earlier one.
struct AbiTable {
    std::map<std::string, std::string> iids;                   // interface -> IID text
    std::map<std::pair<std::string, std::string>, int> slots;  // (interface, method) -> slot
    std::map<std::string, int> enums;
};

// Turns the tab-separated file into the three maps. The first cell names the kind of row and fixes
// how many cells it must have: three for iid and enum, four for slot.
AbiTable read_table() {
    AbiTable t;
    std::istringstream in(read_test_file("view/webview2_abi.tsv"));
    std::string line;
    while (std::getline(in, line)) {
        // Skipping empty lines also guarantees at least one cell below, so reading f[0] is valid.
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::istringstream cells(line);
        // A tab at the very end of a line adds no cell, so a row whose last value is blank comes
        // out one cell short and is reported as unreadable.
        for (std::string cell; std::getline(cells, cell, '\t');) f.push_back(cell);
        // The size is tested before the later cells are read. A row that fits no kind marks the
        // test as failed, but reading goes on, so one run reports all such rows. A value that is
        // not a number makes std::stoi throw, which ends the test.
        if (f[0] == "iid" && f.size() == 3) t.iids[f[1]] = f[2];
        else if (f[0] == "slot" && f.size() == 4) t.slots[{f[1], f[2]}] = std::stoi(f[3]);
        else if (f[0] == "enum" && f.size() == 3) t.enums[f[1]] = std::stoi(f[2]);
        else ADD_FAILURE() << "unreadable row: " << line;
    }
    return t;
}

// Writes the IID in capitals, with dashes and without braces. The comparison is between strings,
// so the table has to use exactly this form.
std::string guid_text(const GUID& g) {
    // The text takes 32 hex digits and 4 dashes, 36 characters, and the closing zero makes 37.
    char s[40];
    // Data4 is an array of single bytes, printed in storage order and split after the second; the
    // first three fields are printed as whole numbers.
    std::snprintf(s, sizeof s, "%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", static_cast<unsigned long>(g.Data1),
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    return s;
}

// The same three maps as AbiTable, but filled from the header's own declarations, so that the two
// sides can be compared key by key.
struct Declared {
    std::map<std::string, std::string> iids;
    std::map<std::pair<std::string, std::string>, int> slots;
    std::map<std::string, int> enums;
};

// These macros write into a local variable that must be called `d`. The name is used both as text
// for the key and as code, so a misspelt interface, method or value does not compile.
#define IID_OF(name) d.iids[#name] = guid_text(IID_##name);
// Dividing the byte offset by the pointer size gives a slot number that is the same in 32-bit and
// 64-bit builds. With 8-byte pointers the three IUnknown methods lie at offsets 0, 8 and 16, so
// the next method, at 24, has slot 3.
#define SLOT(name, method) d.slots[{#name, #method}] = static_cast<int>(offsetof(name##Vtbl, method) / sizeof(void*));
#define ENUM_OF(value) d.enums[#value] = static_cast<int>(value);

// The list is kept by hand. An entry added here needs a row in the table, and a new row there
// needs an entry here, because the test compares the counts as well as the values.
Declared declared() {
    Declared d;
    IID_OF(ICoreWebView2Environment)
    SLOT(ICoreWebView2Environment, CreateCoreWebView2Controller)
    SLOT(ICoreWebView2Environment, CreateWebResourceResponse)
    IID_OF(ICoreWebView2Environment6)
    SLOT(ICoreWebView2Environment6, CreatePrintSettings)
    IID_OF(ICoreWebView2Controller)
    SLOT(ICoreWebView2Controller, put_IsVisible)
    SLOT(ICoreWebView2Controller, get_Bounds)
    SLOT(ICoreWebView2Controller, put_Bounds)
    SLOT(ICoreWebView2Controller, get_CoreWebView2)
    IID_OF(ICoreWebView2Controller2)
    SLOT(ICoreWebView2Controller2, put_DefaultBackgroundColor)
    IID_OF(ICoreWebView2Controller3)
    SLOT(ICoreWebView2Controller3, put_ShouldDetectMonitorScaleChanges)
    IID_OF(ICoreWebView2)
    SLOT(ICoreWebView2, get_Settings)
    SLOT(ICoreWebView2, Navigate)
    SLOT(ICoreWebView2, NavigateToString)
    SLOT(ICoreWebView2, add_NavigationStarting)
    SLOT(ICoreWebView2, add_NavigationCompleted)
    SLOT(ICoreWebView2, ExecuteScript)
    SLOT(ICoreWebView2, add_NewWindowRequested)
    SLOT(ICoreWebView2, AddWebResourceRequestedFilter)
    SLOT(ICoreWebView2, add_WebResourceRequested)
    IID_OF(ICoreWebView2_3)
    SLOT(ICoreWebView2_3, SetVirtualHostNameToFolderMapping)
    IID_OF(ICoreWebView2_16)
    SLOT(ICoreWebView2_16, Print)
    IID_OF(ICoreWebView2Settings)
    SLOT(ICoreWebView2Settings, put_IsScriptEnabled)
    SLOT(ICoreWebView2Settings, put_AreDefaultScriptDialogsEnabled)
    SLOT(ICoreWebView2Settings, put_IsStatusBarEnabled)
    SLOT(ICoreWebView2Settings, put_AreDevToolsEnabled)
    SLOT(ICoreWebView2Settings, put_AreDefaultContextMenusEnabled)
    IID_OF(ICoreWebView2NavigationStartingEventArgs)
    SLOT(ICoreWebView2NavigationStartingEventArgs, get_Uri)
    SLOT(ICoreWebView2NavigationStartingEventArgs, get_IsUserInitiated)
    SLOT(ICoreWebView2NavigationStartingEventArgs, put_Cancel)
    IID_OF(ICoreWebView2NavigationStartingEventHandler)
    SLOT(ICoreWebView2NavigationStartingEventHandler, Invoke)
    IID_OF(ICoreWebView2NavigationCompletedEventArgs)
    SLOT(ICoreWebView2NavigationCompletedEventArgs, get_IsSuccess)
    IID_OF(ICoreWebView2NavigationCompletedEventHandler)
    SLOT(ICoreWebView2NavigationCompletedEventHandler, Invoke)
    IID_OF(ICoreWebView2NewWindowRequestedEventArgs)
    SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_Uri)
    SLOT(ICoreWebView2NewWindowRequestedEventArgs, put_Handled)
    SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_IsUserInitiated)
    IID_OF(ICoreWebView2NewWindowRequestedEventHandler)
    SLOT(ICoreWebView2NewWindowRequestedEventHandler, Invoke)
    IID_OF(ICoreWebView2WebResourceRequestedEventArgs)
    SLOT(ICoreWebView2WebResourceRequestedEventArgs, get_Request)
    SLOT(ICoreWebView2WebResourceRequestedEventArgs, put_Response)
    SLOT(ICoreWebView2WebResourceRequestedEventArgs, get_ResourceContext)
    IID_OF(ICoreWebView2WebResourceRequestedEventHandler)
    SLOT(ICoreWebView2WebResourceRequestedEventHandler, Invoke)
    IID_OF(ICoreWebView2WebResourceRequest)
    SLOT(ICoreWebView2WebResourceRequest, get_Uri)
    IID_OF(ICoreWebView2WebResourceResponse)
    IID_OF(ICoreWebView2ExecuteScriptCompletedHandler)
    SLOT(ICoreWebView2ExecuteScriptCompletedHandler, Invoke)
    IID_OF(ICoreWebView2PrintCompletedHandler)
    SLOT(ICoreWebView2PrintCompletedHandler, Invoke)
    IID_OF(ICoreWebView2PrintSettings)
    SLOT(ICoreWebView2PrintSettings, put_Orientation)
    SLOT(ICoreWebView2PrintSettings, put_ShouldPrintBackgrounds)
    SLOT(ICoreWebView2PrintSettings, put_ShouldPrintHeaderAndFooter)
    IID_OF(ICoreWebView2PrintSettings2)
    SLOT(ICoreWebView2PrintSettings2, put_Copies)
    SLOT(ICoreWebView2PrintSettings2, put_PrinterName)
    IID_OF(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler)
    SLOT(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, Invoke)
    IID_OF(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler)
    SLOT(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, Invoke)
    ENUM_OF(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL)
    ENUM_OF(COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_ALLOW)
    ENUM_OF(COREWEBVIEW2_PRINT_ORIENTATION_PORTRAIT)
    ENUM_OF(COREWEBVIEW2_PRINT_ORIENTATION_LANDSCAPE)
    ENUM_OF(COREWEBVIEW2_PRINT_STATUS_SUCCEEDED)
    ENUM_OF(COREWEBVIEW2_PRINT_STATUS_PRINTER_UNAVAILABLE)
    ENUM_OF(COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR)
    return d;
}

// Every declared fact is in the table with the same value, and the table holds nothing that the
// declarations left out (a fact dropped from the header would otherwise go unchecked).
template <class Value>
void expect_same(const std::map<std::string, Value>& table, const std::map<std::string, Value>& mine,
                 const char* what) {
    // Walks the declarations rather than the table, so each message names the declared entry that
    // is wrong. A missing key is reported and skipped, since its iterator must not be read.
    for (const auto& [key, value] : mine) {
        auto it = table.find(key);
        if (it == table.end()) {
            ADD_FAILURE() << what << " " << key << " is not in the table";
            continue;
        }
        EXPECT_EQ(value, it->second) << what << " " << key;
    }
    // Once all declared keys have been found, equal sizes mean equal sets of keys. If 3 declared
    // entries match and the table has 4, only this line notices the fourth.
    EXPECT_EQ(table.size(), mine.size()) << what << ": the table and the declarations list different entries";
}

TEST(WebView2Abi, DeclarationsMatchThePublicTable) {
    const AbiTable table = read_table();
    // Stops here when nothing was read; otherwise each declared entry would be reported as missing
    // and hide the real cause.
    ASSERT_FALSE(table.iids.empty()) << "tests/data/view/webview2_abi.tsv is missing";
    const Declared mine = declared();
    expect_same(table.iids, mine.iids, "IID of");
    // Slots are keyed by a pair of names, which expect_same does not accept, so the same
    // comparison is written out. Here the first missing key ends the test, because the assertion
    // leaves the function.
    for (const auto& [key, slot] : mine.slots) {
        auto it = table.slots.find(key);
        ASSERT_NE(it, table.slots.end()) << key.first << "::" << key.second << " is not in the table";
        EXPECT_EQ(slot, it->second) << key.first << "::" << key.second;
    }
    EXPECT_EQ(table.slots.size(), mine.slots.size());
    expect_same(table.enums, mine.enums, "enum");
    // Values passed by value across the ABI keep the runtime's sizes.
    EXPECT_EQ(sizeof(COREWEBVIEW2_COLOR), 4u);
    EXPECT_EQ(sizeof(COREWEBVIEW2_PRINT_STATUS), 4u);
    EXPECT_EQ(sizeof(EventRegistrationToken), 8u);
}

}  // namespace
