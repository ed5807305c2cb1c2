// Windows half of the attachment files: the folder and the file itself through the wide calls, so
// names in any script and a profile folder outside the ANSI code page work.
#include "mail/attachment_fetch.h"

#include "core/data_root.h"
#include "core/text_helpers.h"

#include <windows.h>

std::string attachment_folder() {
    std::string pennart = data_root_utf8() + "\\pennart";
    CreateDirectoryW(from_utf8(pennart).c_str(), nullptr);
    std::string files = pennart + "\\files";
    CreateDirectoryW(from_utf8(files).c_str(), nullptr);
    return files;
}

std::FILE* open_attachment_file(const std::string& utf8_path) {
    std::wstring wide = from_utf8(utf8_path);
    if (wide.empty()) return nullptr;
    return _wfopen(wide.c_str(), L"wb");
}

bool replace_attachment_file(const std::string& from, const std::string& to) {
    const std::wstring wide_from = from_utf8(from), wide_to = from_utf8(to);
    if (wide_from.empty() || wide_to.empty()) return false;
    if (MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    remove_attachment_file(from);
    return false;
}

void remove_attachment_file(const std::string& path) {
    const std::wstring wide = from_utf8(path);
    if (!wide.empty()) DeleteFileW(wide.c_str());
}
