/*
 * Gives each wallet test a throwaway data folder and clean global state. ScopedDataRoot makes a
 * temporary folder, points LOCALAPPDATA at it and deletes it when destroyed, while the free
 * functions reset the shared wallet variables and read or write whole files.
 */
#include "wallet/wallet_test_support.h"

#include "core/data_root.h"
#include "wallet/file_ops.h"
#include "wallet/wallet_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

std::string unique_temp_folder() {
    static std::atomic<int> counter{0};
    auto now = std::chrono::steady_clock::now().time_since_epoch().count();
#ifdef _WIN32
    char buf[MAX_PATH];
    GetTempPathA(sizeof buf, buf);
    std::string base = buf;
    base += "qm_wallet_" + std::to_string(GetCurrentProcessId());
#else
    std::string base = "/tmp/qm_wallet_" + std::to_string(getpid());
#endif
    // The process id separates parallel test programs, and the counter separates folders made
    // within one clock tick.
    return base + "_" + std::to_string(now) + "_" + std::to_string(counter++);
}

// A null value removes the variable.
void set_local_appdata(const char* value) {
#ifdef _WIN32
    SetEnvironmentVariableA("LOCALAPPDATA", value);
#else
    if (value) setenv("LOCALAPPDATA", value, 1);
    else unsetenv("LOCALAPPDATA");
#endif
}

}  // namespace

ScopedDataRoot::ScopedDataRoot() : base(unique_temp_folder()) {
    make_folders(base);
    set_local_appdata(base.c_str());
    // Must come after the variable is set, or the path would not lie under the new folder.
    root = data_root();
}

ScopedDataRoot::~ScopedDataRoot() {
    set_local_appdata(nullptr);
    std::error_code ec;
#ifdef _WIN32
    // Read-only files made by a test would stop the clean-up.
    for (auto& entry : std::filesystem::recursive_directory_iterator(base, ec))
        SetFileAttributesA(entry.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
    // With the error code, a failed removal is ignored instead of throwing out of the destructor.
    std::filesystem::remove_all(base, ec);
}

void reset_wallet_globals() {
    tw_vorn = TwVornSession{};
    spent_outpoints.clear();
    spend_times.clear();
    app_mode = false;
    app_name.clear();
    app_instance.clear();
}

void put_file(const std::string& path, const std::string& text) {
    make_folders(parent_folder(path));
    // A failed ASSERT returns from this helper only; the calling test is marked failed but runs
    // on.
    ASSERT_TRUE(write_file_text(path, text)) << path;
}

std::string get_file(const std::string& path) {
    std::string text;
    read_file_text(path, text);
    return text;
}
