#include "core/secrets.h"

#include "core/data_root.h"

// The native build's data root uses "/" throughout.
#ifdef _WIN32
static const char kSep = '\\';
#else
static const char kSep = '/';
#endif

std::string state_folder_path() { return data_root() + kSep + "pennart"; }

std::string state_file_path() { return state_folder_path() + kSep + "state.json"; }
