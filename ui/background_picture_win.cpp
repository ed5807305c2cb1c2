/*
 * Holds one picture in memory for the main window and paints it over the body gradient. Loading
 * decodes the file, copies its pixels into a separate bitmap and keeps that in a global which the
 * next load deletes. Painting only borrows the bitmap it is handed and takes the placement from
 * background_draw_rect.
 */
#include "ui/background_picture.h"

#include "core/app_state.h"
#include "core/text_helpers.h"
#include "core/theme_palettes.h"
#include "ui/background_geometry.h"
#include "ui/gdiplus_win.h"
#include "ui/theme_win.h"

#include <memory>
#include <string>

Gdiplus::Bitmap* background_bitmap = nullptr;

namespace {

// A copy of the picture in memory, so the file stays free for the picker to replace or remove.
Gdiplus::Bitmap* copy_in_memory(Gdiplus::Bitmap& from) {
    UINT w = from.GetWidth(), h = from.GetHeight();
    if (w == 0 || h == 0) return nullptr;
    auto copy = std::make_unique<Gdiplus::Bitmap>(static_cast<INT>(w), static_cast<INT>(h), PixelFormat32bppPARGB);
    if (copy->GetLastStatus() != Gdiplus::Ok) return nullptr;
    Gdiplus::Graphics g(copy.get());
    // On failure the unique_ptr frees the unfinished copy; only a fully drawn one is released to
    // the caller, who then owns it.
    if (g.DrawImage(&from, 0, 0, static_cast<INT>(w), static_cast<INT>(h)) != Gdiplus::Ok) return nullptr;
    return copy.release();
}

}  // namespace

void load_background_picture() {
    delete background_bitmap;
    // Cleared before the early returns below, so a missing or unreadable file leaves null and not
    // a pointer to the deleted bitmap.
    background_bitmap = nullptr;
    if (background.empty()) return;
    std::wstring path = from_utf8(background);
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    Gdiplus::Bitmap file_picture(path.c_str());
    if (file_picture.GetLastStatus() != Gdiplus::Ok) return;
    background_bitmap = copy_in_memory(file_picture);
}

void draw_background(HDC dc, Gdiplus::Bitmap* bitmap, bool fit, const RECT& area, int dx, int dy, float x_frac,
                     float y_frac, bool fast_scaling, bool skip_picture) {
    if (!dc) return;
    RECT moved = area;
    // Client coordinates become device context coordinates: a left edge of 300 with dx = 300 lands
    // at 0.
    OffsetRect(&moved, -dx, -dy);
    fill_vertical_gradient(dc, moved, current_theme[0], current_theme[1]);
    if (!bitmap || skip_picture) return;
    auto r = background_draw_rect(area.right - area.left, area.bottom - area.top, static_cast<int>(bitmap->GetWidth()),
                                  static_cast<int>(bitmap->GetHeight()), fit, x_frac, y_frac, dx, dy);
    // The gradient is already down, so an empty area or a picture without size simply shows no
    // picture.
    if (!r) return;
    Gdiplus::Graphics g(dc);
    g.SetInterpolationMode(fast_scaling ? Gdiplus::InterpolationModeNearestNeighbor
                                        : Gdiplus::InterpolationModeHighQualityBicubic);
    // Half-pixel offset and mirrored edges keep the picture's border pixels from fading into the
    // transparent outside when it is scaled.
    g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    Gdiplus::ImageAttributes edges;
    edges.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
    g.DrawImage(bitmap, Gdiplus::Rect(r->left, r->top, r->width(), r->height()), 0, 0,
                static_cast<INT>(bitmap->GetWidth()), static_cast<INT>(bitmap->GetHeight()), Gdiplus::UnitPixel, &edges);
}
