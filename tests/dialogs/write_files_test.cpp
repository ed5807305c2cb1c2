/*
 * Tests the checks a file passes before it joins a letter, using an in-memory disk and a simple
 * name check in place of the real ones. add_write_file_checked gets both as arguments and either
 * extends the list or returns false with a message in error. Several cases break two rules at
 * once, so the message shows which check comes first.
 */
#include "dialogs/write_files.h"

#include <gtest/gtest.h>

#include <map>

namespace {

struct FakeDisk {
    std::map<std::string, FileFacts> entries;
    FileFactsReader reader() const {
        // The lambda captures this, so the FakeDisk must outlive the reader.
        return [this](const std::string& path) -> std::optional<FileFacts> {
            // The lookup is case-sensitive, unlike the duplicate check under test.
            auto it = entries.find(path);
            if (it == entries.end()) return std::nullopt;
            return it->second;
        };
    }
};

// Matches anywhere in the name, so run.exe.txt is caught despite its last extension.
bool exe_inside(std::string_view name) { return name.find(".exe") != std::string_view::npos; }

TEST(WriteFiles, ChecksInTheirOrder) {
    FakeDisk disk;
    for (int i = 0; i < 9; ++i) disk.entries["C:\\f" + std::to_string(i) + ".txt"] = {false, 10};
    disk.entries["C:\\dir"] = {true, 0};
    disk.entries["C:\\run.exe.txt"] = {false, 10};
    std::vector<WriteFile> files;
    std::string error;

    EXPECT_FALSE(add_write_file_checked(files, "", disk.reader(), exe_inside, error));
    EXPECT_EQ(error, "That file could not be read.");
    EXPECT_FALSE(add_write_file_checked(files, "C:\\dir", disk.reader(), exe_inside, error));
    EXPECT_EQ(error, "That file could not be read.");
    EXPECT_FALSE(add_write_file_checked(files, "C:\\gone.txt", disk.reader(), exe_inside, error));
    EXPECT_EQ(error, "That file could not be read.");
    EXPECT_FALSE(add_write_file_checked(files, "C:\\run.exe.txt", disk.reader(), exe_inside, error));
    EXPECT_EQ(error, "That file is not sent from mail.");

    ASSERT_TRUE(add_write_file_checked(files, "C:\\f0.txt", disk.reader(), exe_inside, error));
    EXPECT_EQ(files[0].name, "f0.txt");
    // The fake disk has no entry under this spelling, so the duplicate answer also shows that the
    // disk was not read first.
    EXPECT_FALSE(add_write_file_checked(files, "c:\\F0.TXT", disk.reader(), exe_inside, error));
    EXPECT_EQ(error, "That file is already on the letter.");

    for (int i = 1; i < 8; ++i)
        EXPECT_TRUE(add_write_file_checked(files, "C:\\f" + std::to_string(i) + ".txt", disk.reader(), exe_inside,
                                           error));
    // A duplicate is named before the count, the count before reading the disk.
    EXPECT_FALSE(add_write_file_checked(files, "C:\\F1.txt", disk.reader(), exe_inside, error));
    EXPECT_EQ(error, "That file is already on the letter.");
    // This path does not exist either, yet with eight files listed the count is what gets
    // reported.
    EXPECT_FALSE(add_write_file_checked(files, "C:\\gone.txt", disk.reader(), exe_inside, error));
    EXPECT_EQ(error, "That is 8 files.");
    EXPECT_EQ(files.size(), 8u);
}

TEST(WriteFiles, KeepsTheTotalWithinFifteenMegabytes) {
    FakeDisk disk;
    disk.entries["/a/ten"] = {false, 10 * 1048576};
    disk.entries["/a/six"] = {false, 6 * 1048576};
    disk.entries["/a/five"] = {false, 5 * 1048576};
    disk.entries["/a/huge"] = {false, 16 * 1048576};
    std::vector<WriteFile> files;
    std::string error;
    // Passing nullptr leaves out the name check.
    EXPECT_FALSE(add_write_file_checked(files, "/a/huge", disk.reader(), nullptr, error));
    EXPECT_EQ(error, "The files are over 15 MB.");
    ASSERT_TRUE(add_write_file_checked(files, "/a/ten", disk.reader(), nullptr, error));
    // 10 + 6 MB is 16, over the limit; the refused file adds nothing, so 10 + 5 still fits
    // afterwards.
    EXPECT_FALSE(add_write_file_checked(files, "/a/six", disk.reader(), nullptr, error));
    EXPECT_EQ(error, "The files are over 15 MB.");
    EXPECT_TRUE(add_write_file_checked(files, "/a/five", disk.reader(), nullptr, error));  // exactly 15 MB
    EXPECT_EQ(files.size(), 2u);
}

TEST(WriteFiles, NamesAndLabelsChips) {
    EXPECT_EQ(write_file_name("C:\\dir/sub\\note.txt"), "note.txt");
    // Nothing follows the last separator, so a stand-by name is used.
    EXPECT_EQ(write_file_name("C:\\dir\\"), "attachment");
    EXPECT_EQ(file_chip_label({"p", "a.bin", 1023}), "a.bin");
    EXPECT_EQ(file_chip_label({"p", "a.bin", 1024}), "a.bin  1 KB");
    // Sizes round down: 1048575 / 1024 is just under 1024 and shows as 1023. Below 1 KB no size is
    // shown.
    EXPECT_EQ(file_chip_label({"p", "a.bin", 1048575}), "a.bin  1023 KB");
    EXPECT_EQ(file_chip_label({"p", "a.bin", 1048576}), "a.bin  1 MB");
}

}  // namespace
