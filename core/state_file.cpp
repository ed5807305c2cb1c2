#include "core/state_file.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

FileRead read_whole_file(const std::string& path, std::string& bytes) {
    bytes.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return errno == ENOENT ? FileRead::missing : FileRead::unreadable;
    // Sized once from the file's length, so a large file is not copied while the string grows.
    const size_t chunk = 4096;
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (!ec) bytes.reserve(static_cast<size_t>(size) + chunk);
    for (;;) {
        size_t at = bytes.size();
        bytes.resize(at + chunk);
        size_t n = std::fread(bytes.data() + at, 1, chunk, f);
        bytes.resize(at + n);
        if (n == 0) break;
    }
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    return failed ? FileRead::unreadable : FileRead::ok;
}
