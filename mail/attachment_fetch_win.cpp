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
