// The letter view's backend against the stand-in runtime, placed beside this program as the loader
// for the length of each test: a backend that goes away before its runtime answers, or while its
// view still raises events, is never called back and refuses every navigation.
#include "view/view_backend.h"
#include "view/webview2_backend_win.h"

#include "view/standin_runtime_win.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {


std::wstring program_folder() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path, n);
    return p.substr(0, p.find_last_of(L"\\/"));
}

class WebView2BackendTest : public ::testing::Test {
protected:
    std::string log_path, commands_path;
    std::wstring loader;
    HWND parent = nullptr;

    void SetUp() override {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        const std::string stem = std::string(temp) + "qm_webview2_backend_" + std::to_string(GetCurrentProcessId());
        log_path = stem + ".log";
        commands_path = stem + ".commands";
        std::remove(log_path.c_str());
        std::FILE* c = std::fopen(commands_path.c_str(), "wb");
        if (c) std::fclose(c);
        _putenv_s("QM_WEBVIEW2_STANDIN_LOG", log_path.c_str());
        _putenv_s("QM_WEBVIEW2_STANDIN_COMMANDS", commands_path.c_str());
        loader = program_folder() + L"\\WebView2Loader.dll";
        ASSERT_TRUE(CopyFileW((program_folder() + L"\\qm_webview2_standin.dll").c_str(), loader.c_str(), FALSE));
        parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        if (parent) DestroyWindow(parent);
        // The loaded copy cannot go while the process holds it; the next test copies over it.
        DeleteFileW(loader.c_str());
        std::remove(commands_path.c_str());
    }
    std::string log() { return read_whole_file(log_path); }
    void command(const std::string& line) {
        std::ofstream out(commands_path, std::ios::app | std::ios::binary);
        out << line << "\n";
    }
};

// One case: the loader copy beside the program is shared by whatever runs in this folder.
TEST_F(WebView2BackendTest, ABackendThatIsGoneIsNeverCalledBackAndItsViewGoesNowhere) {
    bool called = false;
    auto backend = make_webview2_backend();
    backend->start(parent, L"C:\\data\\webview", L"pennart.page", L"C:\\data\\page",
                   [&](ViewStartOutcome) { called = true; });
    backend.reset();
    ASSERT_TRUE(pump_until([this] { return log().find("environment done 00000000") != std::string::npos; })) << log();
    EXPECT_FALSE(called);
    EXPECT_EQ(log().find("controller parent"), std::string::npos) << log();

    // A view whose backend went away while it still raises events goes nowhere.
    ViewStartOutcome got{ViewStartOutcome::Stage::no_controller, 1};
    called = false;
    backend = make_webview2_backend();
    backend->start(parent, L"C:\\data\\webview", L"pennart.page", L"C:\\data\\page", [&](ViewStartOutcome o) {
        got = o;
        called = true;
    });
    ASSERT_TRUE(pump_until([&] { return called; }));
    EXPECT_EQ(got.stage, ViewStartOutcome::Stage::ready);
    EXPECT_NE(log().find("v0 mapping pennart.page C:\\data\\page 1"), std::string::npos) << log();
    EXPECT_NE(log().find("v0 bounds 0 0 300 200"), std::string::npos) << log();
    backend.reset();
    command("navigate 0 0 https://pennart.page/view.html?n=1");
    command("new_window 0 1 https://example.test/");
    command("counts");
    ASSERT_TRUE(pump_until([this] { return log().find("counts ") != std::string::npos; })) << log();
    const std::string l = log();
    EXPECT_NE(l.find("v0 navigation https://pennart.page/view.html?n=1 user=0 cancel=1"), std::string::npos) << l;
    EXPECT_NE(l.find("v0 new_window https://example.test/ user=1 handled=1"), std::string::npos) << l;
    EXPECT_NE(l.find("counts over=0 late=0"), std::string::npos) << l;
}

}  // namespace
