// A write cut short on purpose: while a FileSizeLimit lives, no file of this process grows past
// `bytes` (RLIMIT_FSIZE), as on a full disk; the write that passes it fails with EFBIG instead of
// stopping the process. Native build only.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/resource.h>

struct FileSizeLimit {
    rlimit saved{};
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit cut = saved;
        cut.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &cut);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
};

// Runs `write` with every file cut at 8 bytes; the file at `path` (which must hold more) keeps its
// old text and no temporary copy is left beside it.
inline void expect_cut_write_keeps_file(const std::string& path, const std::function<void()>& write) {
    auto text_of = [&path] {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string before = text_of();
    ASSERT_GT(before.size(), 8u) << path;
    {
        FileSizeLimit full_disk(8);
        write();
    }
    EXPECT_EQ(text_of(), before) << path;
    EXPECT_FALSE(std::ifstream(path + ".twnew").good()) << path;
}
