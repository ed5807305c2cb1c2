// The version line of the settings window, which turns into an update notice once the update
// check has seen a newer build. UI thread only.
#pragma once

#include <string>

// Build number of this program; the update check compares the product page's build with it.
constexpr int kVersionMajor = 0;
constexpr int kVersionBuild = 3;

// Set by the main window when the update check reports a newer build.
inline bool update_available = false;

// The maker's product page, read by the update check and opened from the settings window.
inline std::string product_page_url = "https://tarrowick.com/quillet-mail";

// "Update available, " + product_page_url when update_available, else "Version 0.003".
std::wstring version_text();
