// The framing window's rules: the preview's size and place, the button rows under it, the offsets'
// range and steps, and the name the picked picture is copied under. Pure; any thread. Sizes are at
// 96 DPI unless a line says otherwise.
#pragma once

#include <string>

struct PreviewSize {
    int w = 0, h = 0;
};
// 460 wide at the main window's aspect ratio (client pixels; used only when both sides exceed 80,
// else 1180 : 700), at most 280 high, at least 240 x 140.
PreviewSize preview_size_for(int main_client_w, int main_client_h);

// Where the rows go under a preview of this size (all at 96 DPI).
struct FramingLayout {
    int client_w = 0, client_h = 0;
    int preview_x = 0, preview_y = 64;
    int buttons_y = 0;  // the "Fit" / "Fill" row; the move row is 40 lower, "Use" / "Cancel" 80
};
FramingLayout framing_layout(PreviewSize preview);

// Offsets stay within -1 .. 1.
float clamp_offset(float v);
// One press of "Left"/"Right"/"Up"/"Down": 0.08 of the area.
inline constexpr float kOffsetStep = 0.08f;
// The offset while dragging: the start offset plus the distance moved as a share of the preview's
// side (`span` pixels, > 0), clamped.
float dragged_offset(float start_offset, int start_px, int now_px, int span);

// The extension the copy keeps: the file name's text from its last dot (dot included; a dot that
// begins the name does not count; none without a dot); ".img" when longer than 8 characters.
std::string background_extension(const std::string& path);
