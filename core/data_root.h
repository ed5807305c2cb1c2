// The per-user folder under which every file of the mail program and of the wallet lies, shared with
// the companion wallet program. Takes no lock; any thread.
#pragma once

#include <string>

// LOCALAPPDATA + "\Tarrowick" (narrow, ANSI code page), created with any missing parents at every
// call; nothing is cached. When LOCALAPPDATA is unset or empty, the user's local application data
// folder is asked of Windows instead, so files planted in the current folder are never read. A folder
// that cannot be created is not reported: the caller's own file operation fails in its usual way.
// Callers append "/name" for wallet and companion files and "\pennart\..." for the mail program's.
std::string data_root();

// The same folder as UTF-8, read and created through the wide calls on Windows, so a profile folder
// outside the ANSI code page survives; for callers that open their files with the wide calls
// (from_utf8 at each one). Same rules as data_root otherwise.
std::string data_root_utf8();
