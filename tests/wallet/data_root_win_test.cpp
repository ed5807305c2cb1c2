/*
 * Checks where the data root lies and that asking for it creates the folder. The tests steer
 * data_root through the LOCALAPPDATA variable of their own process, and LocalAppDataScope has to
 * be set up before the first change so that the old value returns even after a failed assertion.
 */
#include "core/data_root.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <string>

namespace {

bool is_folder(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    // The error value has all bits set, the directory bit included, so it must be ruled out before
    // the bit is tested.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string temp_folder(const char* name) {
    char buf[MAX_PATH];
    GetTempPathA(sizeof buf, buf);
    // GetTempPathA ends its result with a backslash, and the process id keeps parallel runs apart.
    return std::string(buf) + name + std::to_string(GetCurrentProcessId());
}

// Restores LOCALAPPDATA when the test ends.
struct LocalAppDataScope {
    std::string saved;
    bool had;
    LocalAppDataScope() {
        char buf[MAX_PATH * 2];
        DWORD n = GetEnvironmentVariableA("LOCALAPPDATA", buf, sizeof buf);
        // The call returns 0 for an unset or empty variable and the needed size when the buffer is
        // too small. In these cases nothing is saved and the destructor removes the variable.
        had = n > 0 && n < sizeof buf;
        if (had) saved.assign(buf, n);
    }
    ~LocalAppDataScope() { SetEnvironmentVariableA("LOCALAPPDATA", had ? saved.c_str() : nullptr); }
};

}  // namespace

TEST(DataRoot, IsTarrowickUnderLocalAppDataAndMadeAtEveryCall) {
    LocalAppDataScope scope;
    std::string base = temp_folder("qm_root_") + "\\deeper\\still";
    SetEnvironmentVariableA("LOCALAPPDATA", base.c_str());
    std::string root = data_root();
    EXPECT_EQ(root, base + "\\Tarrowick");
    EXPECT_TRUE(is_folder(root)) << "missing parents are created too";
    // RemoveDirectoryA removes only an empty folder, so this also shows that data_root puts
    // nothing inside.
    ASSERT_TRUE(RemoveDirectoryA(root.c_str()));
    EXPECT_EQ(data_root(), root);
    EXPECT_TRUE(is_folder(root)) << "a deleted folder is made again";
}

TEST(DataRoot, UnsetOrEmptyLocalAppDataAsksWindowsNotTheCurrentFolder) {
    LocalAppDataScope scope;
    PWSTR wide = nullptr;
    // The expected path is asked from Windows directly, which does not depend on the variable.
    ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &wide)));
    char narrow[MAX_PATH * 2];
    WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, sizeof narrow, nullptr, nullptr);
    CoTaskMemFree(wide);
    const std::string expected = std::string(narrow) + "\\Tarrowick";

    SetEnvironmentVariableA("LOCALAPPDATA", nullptr);
    EXPECT_EQ(data_root(), expected);
    SetEnvironmentVariableA("LOCALAPPDATA", "");
    EXPECT_EQ(data_root(), expected);
    EXPECT_TRUE(is_folder(expected));
}
