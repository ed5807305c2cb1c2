// Platform-free geometry and decisions of the main window and the popup kit: where a window may be
// placed, which caption button a click hits, how wide the splitter leaves the letter list, how big a
// header logo is, and which windows the message loop treats as the program's own. Plain functions
// over integers and class names; no state, any thread (the program calls them on the UI thread).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A rectangle in physical pixels: left and top inside, right and bottom outside (as a Win32 RECT).
struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const PixelRect&) const = default;
};

// Intersection of two rectangles; an empty (0,0,0,0) rectangle when they do not overlap.
PixelRect intersect_rects(PixelRect a, PixelRect b);

// The saved-placement overlap rule: a saved rectangle is used only when its overlap with the work
// area of the monitor it touches is at least 200 x 120 physical pixels (not scaled).
bool saved_placement_usable(PixelRect saved, PixelRect work_area);

// Whether a normal (restored) main-window rectangle is worth recording: at least 400 x 300 pixels.
bool placement_worth_recording(PixelRect normal);

// MulDiv(n, dpi, 96) as Win32 rounds it (to nearest, halves away from zero). Used here so the pure
// rules can be given any DPI; the program's own `dpi_scale` reads `ui_dpi`.
int scale_for_dpi(int n, int dpi);

// Which caption button a client x coordinate falls on: 0 minimise, 1 maximise or restore, 2 close,
// -1 outside. The buttons rectangle is split into thirds by integer division; the right third takes
// the remainder.
int caption_button_at(PixelRect buttons, int x, int y);

// Side of the logo in a popup header band of `band` pixels: band - 16, at most 48, at least 28
// (all scaled to `dpi`; the upper bound is applied first).
int header_logo_side(int band, int dpi);

// Width of the letter list while the splitter is dragged to client x `mouse_x`: the mouse minus the
// list's left edge (156), at least 220, at most the client width less 2 x 16 and 280 (all scaled);
// the upper bound is applied last.
int splitter_list_width(int mouse_x, int client_width, int dpi);

// Where `place_popup` puts a popup of size w x h next to the main window rectangle `main`, inside
// `work` (the work area of the main window's monitor), stepping past the given obstacle rectangles
// (the open, visible popups, in their fixed order) at most six times. Sizes are scaled to `dpi`.
// Returns the top-left corner.
struct PopupSpot {
    int x = 0, y = 0;
    bool operator==(const PopupSpot&) const = default;
};
PopupSpot popup_spot(PixelRect main, int w, int h, PixelRect work, const std::vector<PixelRect>& obstacles,
                     int dpi);

// Message-loop rules on window class names.
// A focus window of this class lets Delete trash letters: not "Edit" or "ComboBox" (any case) and
// not containing "RichEdit" (exact case).
bool delete_key_for_letters(std::wstring_view focus_class);
// Every window class of the program begins with "Pennart" (exact case).
bool is_program_class(std::wstring_view cls);
// The letter view's browser child windows, whose keys must reach the browser untouched.
bool is_browser_class(std::wstring_view cls);

// Text with every CR, LF and tab turned into one space each (how a single-line field pastes).
std::wstring paste_as_one_line(std::wstring text);

// A text of the status line announces work in progress when it begins with "Refreshing", "Checking",
// "Reading" or "Sending" (exact case). Such a text is shown without its trailing dots and blanks.
bool is_progress_status(std::wstring_view text);
std::wstring strip_progress_tail(std::wstring text);
