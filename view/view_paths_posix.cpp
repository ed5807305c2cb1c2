/*
 * Treats the path's bytes as UTF-8 and decodes them with from_utf8.
 */
#include "view/view_paths.h"

#include "core/text_helpers.h"

std::wstring ansi_to_wide(const std::string& path) { return from_utf8(path); }
