// The CSS a sanitised letter may keep, from its style elements and style attributes: comments and
// HTML comment marks go, every rule part or declaration that could load something or run code
// (url(), image-set(), @import, expression(), bindings, script schemes) is dropped, and a style that
// uses CSS escapes or holds '<' or a control byte is dropped whole. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

// The kept part of a style sheet or of a style attribute's declarations; empty when nothing is kept.
std::string filter_style(std::string_view css);
