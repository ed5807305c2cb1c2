#include "core/state_file.h"

#include <cerrno>
#include <cstdio>

FileRead read_whole_file(const std::string& path, std::string& bytes) {
    bytes.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return errno == ENOENT ? FileRead::missing : FileRead::unreadable;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    return failed ? FileRead::unreadable : FileRead::ok;
}
