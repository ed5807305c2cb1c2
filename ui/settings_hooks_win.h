// The start-up repair of the autostart value, which the settings family in the layer above owns and
// sets before start-up; null until then (nothing is repaired). UI thread only.
#pragma once

// Run by prepare_process before the state is loaded.
inline void (*run_value_repair)() = nullptr;
