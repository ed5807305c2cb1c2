// What tests redirect in the paymail code. Only tests and the code that reads a hook include this
// header; the program never sets one, so each keeps the value given here.
#pragma once

#include <string>

// The folder that holds the legacy "userinfo" folder; empty in the program, which uses its own
// folder. Tests point it at a private folder before any registry call (paymail/paymail_registry.h).
inline std::string paymail_legacy_base;
