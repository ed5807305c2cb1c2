#include "core/app_state.h"
#include "core/core_test_hooks.h"
#include "core/state_damage.h"
#include "core/state_reader.h"
#include "core/state_save_queue.h"
#include "core/state_writer.h"
#include "state_test_util.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Holds the writer thread's first write (after its snapshot) until release(), so a test can change
// the state while that write is under way.
struct HeldWrite {
    std::mutex m;
    std::condition_variable cv;
    bool holding = false;
    bool released = false;
    bool used = false;

    HeldWrite() {
        state_write_test_pause = [this] {
            std::unique_lock<std::mutex> lock(m);
            if (used) return;
            used = true;
            holding = true;
            cv.notify_all();
            cv.wait(lock, [this] { return released; });
        };
    }
    ~HeldWrite() {
        release();
        state_write_test_pause = nullptr;
    }
    void wait_until_holding() {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [this] { return holding; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(m);
        released = true;
        cv.notify_all();
    }
};

// Every outcome the writer thread reported, in order.
std::mutex told_mutex;
std::vector<bool> told;
void remember_outcome(bool ok) {
    std::lock_guard<std::mutex> lock(told_mutex);
    told.push_back(ok);
}

void change(int32_t width, const char* who = nullptr) {
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    list_w = width;
    if (who) user = who;
    save_state();
}

struct StateSaveQueue : testing::Test {
    FreshStateRoot root;
    void SetUp() override {
        {
            std::lock_guard<std::mutex> lock(told_mutex);
            told.clear();
        }
        set_state_write_listener(remember_outcome);
    }
    void TearDown() override {
        stop_state_writer();
        set_state_write_listener(nullptr);
        take_state_load_notice();
    }
    std::vector<bool> outcomes() {
        std::lock_guard<std::mutex> lock(told_mutex);
        return told;
    }
};

}  // namespace

TEST_F(StateSaveQueue, ABurstOfChangesDuringAWriteIsMergedIntoTheNextWrite) {
    start_state_writer();
    HeldWrite held;
    change(1);
    held.wait_until_holding();
    for (int32_t i = 2; i <= 1001; ++i) change(i, i == 1001 ? "last@x.example" : nullptr);
    EXPECT_FALSE(fs::exists(state_file_path())) << "the first write is still held";
    held.release();
    EXPECT_TRUE(flush_state_writes());
    EXPECT_EQ(state_writes_done(), 2u) << "the held write, then one for all 1,000 changes made meanwhile";
    json saved = root.json();
    EXPECT_EQ(saved["list_w"], 1001);
    EXPECT_EQ(saved["user"], "last@x.example");
    EXPECT_EQ(outcomes(), (std::vector<bool>{true, true}));
    EXPECT_FALSE(fs::exists(state_file_path() + ".new"));
}

TEST_F(StateSaveQueue, ACheckedSaveGetsTheOutcomeOfItsOwnChange) {
    start_state_writer();
    {
        HeldWrite held;
        change(5);
        held.wait_until_holding();
        std::thread releaser([&] { held.release(); });
        bool saved;
        {
            // Held across the call, as the calendar does: the writer must not wait for this lock.
            std::lock_guard<std::recursive_mutex> lock(state_mutex);
            list_w = 6;
            saved = save_state_checked();
        }
        releaser.join();
        EXPECT_TRUE(saved);
        EXPECT_EQ(root.json()["list_w"], 6) << "the answer came after the change was on disk";
    }
    {
        // The writer wakes for the first change and finds the lock held; the checked save made under
        // the same lock still gets its answer.
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        list_w = 8;
        save_state();
        list_w = 9;
        EXPECT_TRUE(save_state_checked());
        EXPECT_EQ(root.json()["list_w"], 9);
    }
    // A write that cannot happen answers false, and the file keeps the last state written.
    fs::create_directories(state_file_path() + ".new/blocker");
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        list_w = 7;
        EXPECT_FALSE(save_state_checked());
    }
    EXPECT_EQ(root.json()["list_w"], 9);
}

TEST_F(StateSaveQueue, AFailedWriteKeepsTheOldFileSaysSoAndTheNextChangeWritesAgain) {
    change(1, "old@x.example");  // no thread yet: written here
    const std::string before = root.file();
    start_state_writer();
    // The temporary file cannot be created where a folder of that name stands.
    fs::create_directories(state_file_path() + ".new/blocker");
    change(2, "new@x.example");
    EXPECT_FALSE(flush_state_writes());
    EXPECT_EQ(root.file(), before);
    EXPECT_EQ(outcomes(), std::vector<bool>{false}) << "the window is told, and says so in the status line";
    fs::remove_all(state_file_path() + ".new");
    change(3);
    EXPECT_TRUE(flush_state_writes());
    EXPECT_EQ(root.json()["user"], "new@x.example") << "the failed change reaches the next write";
    EXPECT_EQ(root.json()["list_w"], 3);
}

TEST_F(StateSaveQueue, ClosingDuringAWriteLeavesAWholeFileWithTheLastChange) {
    start_state_writer();
    HeldWrite held;
    change(1);
    held.wait_until_holding();
    change(2, "closing@x.example");
    std::thread closer([] { stop_state_writer(); });
    held.release();
    closer.join();
    json saved = root.json();
    ASSERT_FALSE(saved.is_discarded()) << "a whole file";
    EXPECT_EQ(saved["list_w"], 2);
    EXPECT_EQ(saved["user"], "closing@x.example");
    EXPECT_FALSE(fs::exists(state_file_path() + ".new"));
    change(3);  // after the thread: written on the caller's thread
    EXPECT_EQ(root.json()["list_w"], 3);
}

TEST_F(StateSaveQueue, ADamagedFileIsKeptAsideBeforeTheWriterReplacesIt) {
    const std::string original = read_test_file("core/state_broken.json");
    root.plant(original);
    load_state();
    start_state_writer();
    change(4, "typed@x.example");
    EXPECT_TRUE(flush_state_writes());
    int copies = 0;
    for (const auto& e : fs::directory_iterator(fs::path(state_file_path()).parent_path()))
        if (e.path().filename().string().rfind("state.json.bad-", 0) == 0) {
            ++copies;
            std::string kept;
            read_whole_file(e.path().string(), kept);
            EXPECT_EQ(kept, original);
        }
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(root.json()["user"], "typed@x.example");
}

// While writes are held (the stored letters are still being read) no write replaces the file, on the
// thread or on the caller's; a checked save answers at once; everything marked meanwhile is written
// in one write after the release. A close while held writes nothing.
TEST_F(StateSaveQueue, HeldWritesWaitForTheReleaseAndLoseNothing) {
    change(1, "before@x.example");  // no thread: written here
    const std::string before = root.file();
    hold_state_writes();
    change(2);  // no thread yet: only marked
    start_state_writer();
    change(3, "meanwhile@x.example");
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        list_w = 4;
        EXPECT_TRUE(save_state_checked()) << "answered at once, not after the letters";
    }
    EXPECT_TRUE(flush_state_writes()) << "returns while held";
    EXPECT_EQ(root.file(), before);
    EXPECT_EQ(state_writes_done(), 0u);
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        release_state_writes();
    }
    EXPECT_TRUE(flush_state_writes());
    EXPECT_EQ(state_writes_done(), 1u) << "every held change in one write";
    EXPECT_EQ(root.json()["list_w"], 4);
    EXPECT_EQ(root.json()["user"], "meanwhile@x.example");

    hold_state_writes();
    change(5);
    stop_state_writer();
    EXPECT_EQ(root.json()["list_w"], 4) << "closing while held keeps the stored file";
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        release_state_writes();  // no thread: the held change is written here
    }
    EXPECT_EQ(root.json()["list_w"], 5);
}
