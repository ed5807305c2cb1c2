// The texts of the autostart value: the quoted program path it holds and the test for a value that
// still starts the program under its old file name. Pure; any thread.
#pragma once

#include <string>

// The Run key, the value written, the old value that is read and removed, and the old file name.
inline constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kRunValue[] = L"Quillet";
inline constexpr wchar_t kOldRunValue[] = L"Pennart";
inline constexpr wchar_t kOldProgramName[] = L"pennart.exe";

// `"path"`; empty for an empty path.
std::wstring quoted_program_path(const std::wstring& path);
// The value's text, lower-cased letter by letter (ASCII), contains "pennart.exe".
bool names_old_program(const std::wstring& value);
