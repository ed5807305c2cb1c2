/*
 * Checks how a WebView2 runtime is picked from plain values: a text is parsed into a four-part
 * version, a DLL path is built from a location and that version, and a choice is made between the
 * machine's and the user's key values.
 */
#include "view/webview2_runtime.h"

#include <gtest/gtest.h>

namespace {

TEST(RuntimeVersion, OnlyFourDecimalPartsAreAVersion) {
    EXPECT_EQ(parse_runtime_version(L"120.0.2210.91"), (RuntimeVersion{120, 0, 2210, 91}));
    EXPECT_EQ(parse_runtime_version(L"0.0.0.0"), (RuntimeVersion{0, 0, 0, 0}));
    // The whole text must match, so a missing part, a space at either end or a sign is refused.
    // The ten-digit part would fit in 32 bits and is still refused.
    for (const wchar_t* bad : {L"", L"120", L"120.0.2210", L"120.0.2210.91.1", L"120..2210.91", L".0.0.1", L"1.2.3.",
                               L" 120.0.2210.91", L"120.0.2210.91 ", L"-1.0.0.0", L"1.2.3.x", L"1234567890.0.0.0",
                               L"\\..\\evil\\1.2.3.4"})
        EXPECT_FALSE(parse_runtime_version(bad)) << std::wstring(bad).size();
}

TEST(RuntimeDll, PathBuiltUnderLocationAndVersion) {
    const std::wstring want = L"C:\\R\\Application\\120.0.1.2\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
    EXPECT_EQ(runtime_dll_path(L"C:\\R\\Application", L"120.0.1.2"), want);
    EXPECT_EQ(runtime_dll_path(L"C:\\R\\Application\\", L"120.0.1.2"), want);
    EXPECT_EQ(runtime_dll_path(L"C:\\R\\Application/", L"120.0.1.2"), want);
}

TEST(RuntimeChoice, MachineKeyFirstThenTheUsers) {
    using O = RuntimeChoice::Outcome;
    const RuntimeKeyValues none;
    const RuntimeKeyValues machine{true, L"120.0.1.2", L"C:\\M"};
    const RuntimeKeyValues user{true, L"121.0.0.1", L"C:\\U"};
    struct Case {
        const char* name;
        RuntimeKeyValues m, u;
        O outcome;
        std::wstring dll_start;
    } cases[] = {
        {"both: the machine's", machine, user, O::found, L"C:\\M\\120.0.1.2\\"},
        {"user only", none, user, O::found, L"C:\\U\\121.0.0.1\\"},
        {"neither", none, none, O::not_installed, L""},
        {"uninstalled machine runtime", {true, L"0.0.0.0", L"C:\\M"}, user, O::found, L"C:\\U\\"},
        {"uninstalled, nothing else", {true, L"0.0.0.0", L"C:\\M"}, none, O::not_installed, L""},
        {"machine key without location", {true, L"120.0.1.2", L""}, user, O::found, L"C:\\U\\"},
        {"broken machine version, user good", {true, L"latest", L"C:\\M"}, user, O::found, L"C:\\U\\"},
        {"broken version only", {true, L"latest", L"C:\\M"}, none, O::bad_version, L""},
        {"broken user version only", none, {true, L"1.2", L"C:\\U"}, O::bad_version, L""},
        {"too old", {true, L"85.0.9999.0", L"C:\\M"}, none, O::too_old, L""},
        {"oldest accepted", {true, L"86.0.616.0", L"C:\\M"}, none, O::found, L"C:\\M\\86.0.616.0\\"},
    };
    // The machine's 120 beats the user's newer 121, so the key decides before the version does. A
    // key that can't be used falls through to the other, and bad_version appears only when neither
    // gives a runtime. 85.0.9999.0 is too old although 9999 exceeds the 616 of the oldest accepted
    // version: the first part outweighs the third.
    for (const Case& c : cases) {
        const RuntimeChoice got = choose_installed_runtime(c.m, c.u);
        EXPECT_EQ(got.outcome, c.outcome) << c.name;
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        if (c.outcome == O::found) EXPECT_EQ(got.dll.rfind(c.dll_start, 0), 0u) << c.name;
        else EXPECT_TRUE(got.dll.empty()) << c.name;
    }
}

}  // namespace
