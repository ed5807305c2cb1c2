// Starting with Windows: the current user's Run value "Quillet" (quoted program path), the old
// "Pennart" value it replaces, and the start-up repair of a value that still names the old
// program file. Only HKCU is touched; every registry failure is silent. UI thread only.
#pragma once

// The interface's view of the setting: read when the settings window opens, set by every switch.
inline bool run_at_startup = false;

// The Run key opens for reading and "Quillet", else "Pennart", is a REG_SZ or REG_EXPAND_SZ value
// of more than 2 bytes.
bool run_value_present();

// Switches the setting to the other state (removing both values, or writing "Quillet") and sets
// run_at_startup to what now stands.
void set_run_on_startup();

// At start-up: a "Quillet" or "Pennart" value whose text names "pennart.exe" (any case) is
// rewritten as "Quillet" with the running program's quoted path; "Pennart" is then deleted. Values
// that name another file are left alone.
void migrate_run_value();
