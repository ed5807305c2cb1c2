/*
 * Takes the running program's folder from its own path; a path that fills the buffer counts as not
 * found.
 */
#include "paymail/paymail_registry.h"

#include <windows.h>

std::string paymail_program_folder() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    if (n == 0 || n >= sizeof path) return {};
    std::string folder(path, n);
    size_t cut = folder.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : folder.substr(0, cut);
}
