// Windows half of the attachment files: the folder and the ANSI form of a file name.
#include "mail/attachment_fetch.h"

#include "core/data_root.h"
#include "core/text_helpers.h"

#include <windows.h>

std::string attachment_folder() {
    std::string pennart = data_root() + "\\pennart";
    CreateDirectoryA(pennart.c_str(), nullptr);
    std::string files = pennart + "\\files";
    CreateDirectoryA(files.c_str(), nullptr);
    return files;
}

std::string file_name_for_path(const std::string& utf8_name) {
    std::wstring wide = from_utf8(utf8_name);
    if (wide.empty()) return {};
    // no best-fit mapping: a look-alike slash or colon must not turn into a real one
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0,
                                "_", nullptr);
    if (n <= 0) return "attachment";
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), static_cast<int>(wide.size()), out.data(), n, "_",
                        nullptr);
    return out;
}
