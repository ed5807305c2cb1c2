/*
 * Runs add_write_file on real files in a temporary folder, where the list it fills is the global
 * write_files. One good file goes in first, and each later case must be refused with its own
 * message and leave the list at one entry.
 */
#include "dialogs/write_window_win.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(WriteFilesOnDisk, AddsRealFilesAndRefusesTheRest) {
    fs::path dir = fs::temp_directory_path() / "qm_write_files";
    // Clears what an interrupted earlier run may have left.
    fs::remove_all(dir);
    fs::create_directories(dir / "folder");
    std::ofstream(dir / "small.txt", std::ios::binary) << std::string(1023, 'x');
    std::ofstream(dir / "run.exe.txt", std::ios::binary) << "x";
    // The list is global, so it is emptied before and after the test.
    write_files.clear();
    std::string error;
    ASSERT_TRUE(add_write_file((dir / "small.txt").string(), error)) << error;
    ASSERT_EQ(write_files.size(), 1u);
    EXPECT_EQ(write_files[0].size, 1023u);
    EXPECT_EQ(write_files[0].name, "small.txt");
    struct Case {
        fs::path path;
        const char* error;
    } cases[] = {
        {dir / "SMALL.TXT", "That file is already on the letter."},
        {dir / "folder", "That file could not be read."},
        {dir / "gone.txt", "That file could not be read."},
        {dir / "run.exe.txt", "That file is not sent from mail."},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(add_write_file(c.path.string(), error)) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
    EXPECT_EQ(write_files.size(), 1u);
    write_files.clear();
    fs::remove_all(dir);
}

}  // namespace
