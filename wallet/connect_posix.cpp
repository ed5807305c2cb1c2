#include "wallet/connect.h"

// The companion is a Windows program; the native build can neither raise nor start it.
std::string running_program_path() { return {}; }
bool launch_companion_from(const std::string&) { return false; }
bool raise_or_launch_companion() { return false; }
