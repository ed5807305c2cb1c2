// The state store's settings and palettes, and stand-ins for its reader and writer until they land;
// the stand-ins go at the next merge.
#pragma once

#include "core/app_state.h"
#include "core/text_helpers.h"
#include "core/theme_palettes.h"
#include "ui/ui_globals.h"

inline void load_state() {}
inline void save_state() {}
