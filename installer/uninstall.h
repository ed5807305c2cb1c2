// The removal: deletes the shortcuts, the installed files, the setup copy, the install folder when
// it is empty, and the uninstall entry. UI thread of the installer only.
#pragma once

#include <windows.h>

#include <string>

// Removes the install recorded in the uninstall entry. `window` owns the closing message box (null
// for a silent removal). Sets `setup_done` only when every installed file is gone.
void run_uninstall(HWND window);

// InstallLocation of the uninstall entry (REG_SZ of at most 259 characters), trailing slashes
// removed; empty when there is none.
std::wstring read_install_location();

void delete_uninstall_key();

// The running setup copy cannot delete itself: a copy of it in the temporary folder waits for this
// process to end, then deletes `setup_copy` and removes `folder` when it is empty.
void schedule_self_delete(const std::wstring& setup_copy, const std::wstring& folder);

// Body of that helper: waits for process `pid`, then deletes folder\QuilletMailSetup.exe and the
// folder when empty. Returns the exit code.
int finish_removal(unsigned long pid, const std::wstring& folder);
