// Native twin for the sanitizer build.
#include "paymail/paymail_registry.h"

#include <unistd.h>

// readlink adds no terminating zero, so the returned length sets the string's end; a failed call
// gives an empty folder.
std::string paymail_program_folder() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    std::string folder(path, static_cast<size_t>(n));
    size_t cut = folder.find_last_of('/');
    return cut == std::string::npos ? std::string() : folder.substr(0, cut);
}
