// The backend that shows the letter page in the Edge WebView2 view. Its loader library is looked
// for at run time; when it or its entry point is missing the backend is the one that fails at once
// with the loader's code. UI thread only.
#pragma once

#include "view/view_backend.h"

#include <memory>

std::unique_ptr<ViewBackend> make_webview2_backend();
