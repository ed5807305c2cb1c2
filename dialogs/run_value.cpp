/*
 * Quotes the program path, so that spaces in it don't split the command, and recognises values
 * with the old file name.
 */
#include "dialogs/run_value.h"

std::wstring quoted_program_path(const std::wstring& path) {
    if (path.empty()) return L"";
    return L"\"" + path + L"\"";
}

bool names_old_program(const std::wstring& value) {
    std::wstring lower = value;
    for (wchar_t& c : lower)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return lower.find(kOldProgramName) != std::wstring::npos;
}
