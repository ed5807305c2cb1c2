// Native twin for the sanitizer build: the same rule over POSIX calls, "/" as the separator.
#include "core/data_root.h"

#include <cstdlib>
#include <sys/stat.h>

std::string data_root() {
    const char* env = std::getenv("LOCALAPPDATA");
    std::string base = env && *env ? env : "";
    if (base.empty()) {
        const char* home = std::getenv("HOME");
        base = home && *home ? std::string(home) + "/.local/share" : ".";
    }
    std::string root = base + "/Tarrowick";
    for (size_t i = 1; i < root.size(); ++i)
        if (root[i] == '/') mkdir(root.substr(0, i).c_str(), 0700);
    mkdir(root.c_str(), 0700);
    return root;
}

std::string data_root_utf8() { return data_root(); }
