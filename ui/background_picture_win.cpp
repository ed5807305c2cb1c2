#include "ui/background_picture.h"

#include "core/app_state.h"
#include "core/text_helpers.h"

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

Gdiplus::Bitmap* background_bitmap = nullptr;

void load_background_picture() {
    delete background_bitmap;
    background_bitmap = nullptr;
    if (background.empty()) return;
    std::wstring path = from_utf8(background);
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    auto* picture = new Gdiplus::Bitmap(path.c_str());
    if (picture->GetLastStatus() != Gdiplus::Ok) {
        delete picture;
        return;
    }
    background_bitmap = picture;
}
