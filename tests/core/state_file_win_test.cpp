#include "core/app_state.h"
#include "core/state_damage.h"
#include "core/state_reader.h"
#include "core/state_writer.h"
#include "state_test_util.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

int kept_copy_count() {
    int n = 0;
    for (const auto& e : fs::directory_iterator(fs::path(state_file_path()).parent_path()))
        if (e.path().filename().string().rfind("state.json.bad-", 0) == 0) ++n;
    return n;
}

}  // namespace

// A state file that exists but cannot be opened (another program holds it without sharing) is
// never replaced by the near-empty state the program starts with.
TEST(StateFileWin, UnreadableFileIsNotReplacedUntilItIsCopied) {
    FreshStateRoot root;
    const std::string original = R"({"user": "kept@x.example", "contacts": [{"email": "c@x.example"}]})";
    root.plant(original);
    HANDLE lock = CreateFileA(state_file_path().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    load_state();
    EXPECT_EQ(user, "");
    EXPECT_NE(take_state_load_notice(), "");
    user = "typed@x.example";
    save_state();
    CloseHandle(lock);
    EXPECT_EQ(root.file(), original) << "nothing was saved over it";
    EXPECT_EQ(kept_copy_count(), 0);

    save_state();  // readable again: copied aside first, then replaced
    EXPECT_EQ(kept_copy_count(), 1);
    EXPECT_EQ(root.json()["user"], "typed@x.example");
}
