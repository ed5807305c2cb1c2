// The hidden print view over the WebView2 environment: a tool window far outside every monitor
// ("PennartPrint"), its controller and view made on the first print and kept for the run, scripts
// and menus off, the same resource filter as the letter view with the print job's allowance, and
// printing through the runtime's print settings with the dialog's orientation, copies and printer.
// UI thread only.
#pragma once

#include "view/print_job.h"
#include "view/webview2_com_win.h"

#include <memory>

// Takes its own reference to `environment`.
std::unique_ptr<PrintView> make_webview2_print_view(ICoreWebView2Environment* environment);
