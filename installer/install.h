// The install procedure: writes the carried files into the install folder, the setup copy, the
// shortcuts and the per-user uninstall entry. UI thread of the installer only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Installs into `folder` (trailing slashes ignored). Reports through `set_setup_status` and
// `setup_progress`; true only when every step succeeded. `window` owns the program start after a
// successful install (null for a silent install, which starts nothing).
bool run_install(HWND window, std::wstring folder);

// Writes RCDATA resource `resource_id` whole to `destination`; on failure puts the user sentence
// into `error_text` when it is given.
bool extract_resource(uint32_t resource_id, const std::wstring& destination, const std::wstring& name,
                      std::wstring* error_text);

// The user sentence for a failed write of `destination` (named `name`) with Win32 error `error`.
std::wstring write_error_text(const std::wstring& destination, const std::wstring& name, DWORD error,
                              bool missing);

// Puts a copy of the running installer into the folder as the uninstaller; true when it is in place
// (also when the running program already is that copy).
bool copy_setup_into(const std::wstring& folder);

// Saves a shell link; `arguments` may be null or empty. An existing shortcut is replaced.
bool create_shortcut(const std::wstring& shortcut, const std::wstring& target, const std::wstring& folder,
                     const wchar_t* arguments);

// Size in KiB of the installed files of `folder` (rounded up).
uint32_t installed_size_kb(const std::wstring& folder);

// Writes the uninstall entry's values; false when the key or a value could not be written.
bool write_uninstall_key(const std::wstring& folder);
