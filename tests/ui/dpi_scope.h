// Puts the main window's screen-scale globals back when a test that changes them ends.
#pragma once

#include "ui/ui_globals.h"

struct DpiScope {
    int saved = ui_dpi, saved_bar = title_bar_px;
    ~DpiScope() {
        ui_dpi = saved;
        title_bar_px = saved_bar;
    }
};
