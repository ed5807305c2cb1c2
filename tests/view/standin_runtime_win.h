// What the tests over the stand-in WebView2 runtime share: running the thread's messages (the
// stand-in answers from the message loop, as the runtime does) and reading its log.
#pragma once

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

// Runs the thread's messages until `done` holds; false when 20 s pass first.
template <class Pred>
bool pump_until(Pred done) {
    const ULONGLONG end = GetTickCount64() + 20000;
    while (!done()) {
        if (GetTickCount64() > end) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return true;
}

// The whole of a file; empty when it cannot be read.
inline std::string read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
