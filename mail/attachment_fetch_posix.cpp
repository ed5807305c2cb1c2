// Native twin of attachment_fetch_win.cpp: "/" separators, UTF-8 paths as they are.
#include "mail/attachment_fetch.h"

#include "core/data_root.h"

#include <sys/stat.h>

#include <cstdio>

// Makes the parent first, since mkdir creates one level only. Its result is ignored: an existing
// folder is normal, and a real failure shows when the file is opened.
std::string attachment_folder() {
    std::string pennart = data_root_utf8() + "/pennart";
    mkdir(pennart.c_str(), 0700);
    std::string files = pennart + "/files";
    mkdir(files.c_str(), 0700);
    return files;
}

std::FILE* open_attachment_file(const std::string& utf8_path) { return std::fopen(utf8_path.c_str(), "wb"); }

// POSIX rename replaces an existing target in one step.
bool replace_attachment_file(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    std::remove(from.c_str());
    return false;
}

void remove_attachment_file(const std::string& path) { std::remove(path.c_str()); }
