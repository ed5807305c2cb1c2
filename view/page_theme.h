// The program's own page around a letter, in the colours of the palette in force (current_theme):
// the plain-text page, the theme style block a letter document receives, the page's
// Content-Security-Policy and the page that shows a letter document in a sandboxed frame below the
// program's own header block and notices. Pure functions of their arguments and the palette; UI
// thread (the palette is read without a lock).
#pragma once

#include <string>
#include <string_view>

// Colour `n` (0..11) of the palette in force as CSS ("#rrggbb").
std::string theme_css(int n);

// The page's policy: no scripts, objects, forms or base address; inline styles; pictures from data:
// and cid: only, or from http: and https: as well when the user allowed them for this letter.
std::string page_content_policy(bool remote_pictures);

// A complete page around `content` (inserted unchanged; callers escape what must be escaped),
// wrapped in "<pre>" when asked, under the strict policy.
std::string themed_text_page(std::string_view content, bool wrap_in_pre);

// The letter's own document with the theme style block inserted before its first "</head>" (any
// case), or at its very beginning when it has none.
std::string inject_theme_style(std::string_view document);

// The program's page: `top` (header block and notices, the program's own markup) above a sandboxed
// frame that shows `document`, whose links open outside the frame. The frame runs no scripts, has
// an origin of its own and inherits the page's policy, so nothing in the letter can reach, cover or
// restyle the program's region.
std::string letter_frame_page(std::string_view top, std::string_view document, bool remote_pictures);
