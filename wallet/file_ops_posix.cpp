// Native twin for the sanitizer build.
#include "wallet/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

bool path_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

void make_folders(const std::string& path) {
    // Starting at 1 skips a leading separator: "/a/b" makes "/a" here and "/a/b" after the loop.
    // mkdir on an existing folder merely fails, which is ignored.
    for (size_t i = 1; i < path.size(); ++i)
        if (path[i] == '/' || path[i] == '\\') mkdir(path.substr(0, i).c_str(), 0700);
    mkdir(path.c_str(), 0700);
}

std::string parent_folder(const std::string& path) {
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

bool write_and_replace(const std::string& temp_path, const std::string& path, const std::string& text) {
    int fd = open(temp_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    size_t done = 0;
    // write may take fewer bytes than offered, so each round continues at `done`; an empty text
    // skips the loop and still yields an empty file.
    while (ok && done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    // close stands before `&& ok` so that the descriptor is released even after a failed write or
    // sync.
    ok = close(fd) == 0 && ok;
    if (!ok) return false;
    if (std::rename(temp_path.c_str(), path.c_str()) != 0) {
        std::remove(temp_path.c_str());
        return false;
    }
    return true;
}

bool move_file(const std::string& from, const std::string& to) {
    // POSIX rename silently replaces an existing target, hence the test beforehand.
    if (path_exists(to)) return false;
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool copy_file_over(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in) return false;
    // The source is opened first, so a missing source leaves the target untouched instead of
    // truncated.
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << in.rdbuf();
    return static_cast<bool>(out);
}

bool delete_file(const std::string& path) { return std::remove(path.c_str()) == 0; }

std::string ansi_to_utf8(const std::string& text) { return text; }
