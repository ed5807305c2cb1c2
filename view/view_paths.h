// The platform piece of the view's folders: a path held in the ANSI code page turned into the UTF-16
// the view takes. Any thread; nothing is reported.
#pragma once

#include <string>

// The ANSI-code-page path as UTF-16 (the native build holds paths in UTF-8).
std::wstring ansi_to_wide(const std::string& path);
