// Native twin of attachment_fetch_win.cpp: "/" separators, UTF-8 names as they are.
#include "mail/attachment_fetch.h"

#include "core/data_root.h"

#include <sys/stat.h>

std::string attachment_folder() {
    std::string pennart = data_root() + "/pennart";
    mkdir(pennart.c_str(), 0700);
    std::string files = pennart + "/files";
    mkdir(files.c_str(), 0700);
    return files;
}

std::string file_name_for_path(const std::string& utf8_name) {
    return utf8_name;
}
