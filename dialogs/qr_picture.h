// The pixels of the private-key window's QR picture: module size by DPI, the picture's side with
// its two-module quiet zone, and the pixel rows of a module grid. Pure; any thread.
#pragma once

#include <cstdint>
#include <vector>

// max(3, 4 px scaled to `dpi`, rounded as MulDiv rounds).
int qr_module_px(int dpi);
// module_px x (modules + 4); 0 when that lies outside 8 to 1600 pixels.
int qr_picture_side(int modules, int module_px);
// Top-down rows of side x side pixels, 0xFF000000 for a dark module and 0xFFFFFFFF for the rest
// (blue, green, red, alpha in memory). `dark` holds modules x modules flags, row by row; empty
// when the side is out of range or the grid has the wrong size.
std::vector<uint32_t> qr_pixels(const std::vector<bool>& dark, int modules, int module_px);
