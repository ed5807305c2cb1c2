/*
 * Loads picture files from a temporary folder into the global background_bitmap, then paints into
 * memory canvases and reads single pixels back. Each test that needs a picture sets the global
 * path background and calls load_background_picture; draw_background receives the resulting bitmap
 * as an argument. The fixture keeps GDI+ running for the whole test and removes the files
 * afterwards. The last test uses the same canvas to check that an icon stays inside its box.
 */
#include "ui/background_picture.h"

#include "core/app_state.h"
#include "core/text_helpers.h"
#include "core/theme_palettes.h"
#include "support/test_data.h"
#include "ui/gdiplus_win.h"
#include "ui/icon_painter_win.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

class BackgroundPictureFile : public testing::Test {
protected:
    // GDI+ has to be started before any bitmap is made; the token is kept because the shutdown
    // call needs it.
    void SetUp() override {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        folder_ = to_utf8(tmp) + "qm_bg_" + std::to_string(GetCurrentProcessId()) + "_\xc3\xa9";  // non-ASCII on purpose
        CreateDirectoryW(from_utf8(folder_).c_str(), nullptr);
    }
    void TearDown() override {
        // The bitmap must go before GdiplusShutdown, since GDI+ objects may not outlive the
        // library. Deleting null is harmless, so tests that load nothing need no special case.
        delete background_bitmap;
        background_bitmap = nullptr;
        background.clear();
        for (const char* name : {"\\good.png", "\\short.png", "\\text.png"})
            DeleteFileW(from_utf8(folder_ + name).c_str());
        // RemoveDirectoryW succeeds only on an empty folder, so a test that writes a file under a
        // new name must add it to the list above.
        RemoveDirectoryW(from_utf8(folder_).c_str());
        Gdiplus::GdiplusShutdown(token_);
    }
    // The name carries its own leading backslash. An existing file is replaced, and the handle is
    // closed before the path is returned, so the loader can open the file at once.
    std::string write(const char* name, const std::string& bytes) {
        std::string path = folder_ + name;
        HANDLE f = CreateFileW(from_utf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD n = 0;
        WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
        CloseHandle(f);
        return path;
    }
    ULONG_PTR token_ = 0;
    std::string folder_;
};

// A memory DC with a 32-bit bitmap, for reading painted pixels back.
struct Canvas {
    HDC dc;
    HBITMAP bmp;
    HGDIOBJ old;
    Canvas(int w, int h) {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        // Made from the screen DC, not from dc: a new memory DC holds a 1 x 1 monochrome bitmap,
        // and a bitmap compatible with that would have no colours.
        bmp = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bmp);
    }
    ~Canvas() {
        // A bitmap cannot be deleted while it is selected into a DC, so the original one goes back
        // first.
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    COLORREF at(int x, int y) const { return GetPixel(dc, x, y); }
};

// Limits instead of an exact match leave room for small changes from scaling and smoothing.
bool reddish(COLORREF c) { return GetRValue(c) > 200 && GetGValue(c) < 60 && GetBValue(c) < 60; }

}  // namespace

TEST_F(BackgroundPictureFile, LoadsAPictureAndReleasesItsFile) {
    background = write("\\good.png", read_test_file("ui/red_4x2.png"));
    load_background_picture();
    ASSERT_NE(background_bitmap, nullptr);
    EXPECT_EQ(background_bitmap->GetWidth(), 4u);
    EXPECT_EQ(background_bitmap->GetHeight(), 2u);
    // the picker may replace the copied file while the picture is shown
    EXPECT_TRUE(DeleteFileW(from_utf8(background).c_str()));
}

TEST_F(BackgroundPictureFile, BadFilesLeaveThePlainGradient) {
    std::string png = read_test_file("ui/red_4x2.png");
    ASSERT_FALSE(png.empty());
    // An empty path, a file that does not exist, a PNG cut off after 20 bytes and plain text.
    const std::string cases[] = {"", folder_ + "\\missing.png", write("\\short.png", png.substr(0, 20)),
                                 write("\\text.png", "not a picture at all\r\n")};
    for (const auto& path : cases) {
        // A good picture is loaded again before each case; otherwise a null bitmap could be left
        // over from the case before.
        background = write("\\good.png", png);
        load_background_picture();
        ASSERT_NE(background_bitmap, nullptr);
        background = path;
        load_background_picture();  // the previous picture goes in every case
        EXPECT_EQ(background_bitmap, nullptr) << path;
    }
}

TEST_F(BackgroundPictureFile, PaintsGradientThenThePictureWhereTheRulesPutIt) {
    background = write("\\good.png", read_test_file("ui/red_4x2.png"));
    load_background_picture();
    ASSERT_NE(background_bitmap, nullptr);
    RECT area{0, 0, 80, 80};
    {
        // fit: 80 x 40 centred vertically, from y 20 to 60
        Canvas c(80, 80);
        draw_background(c.dc, background_bitmap, true, area, 0, 0, 0, 0, true, false);
        EXPECT_FALSE(reddish(c.at(40, 10)));
        EXPECT_TRUE(reddish(c.at(40, 30)));
        EXPECT_TRUE(reddish(c.at(2, 58)));
        EXPECT_FALSE(reddish(c.at(40, 70)));
        EXPECT_EQ(c.at(40, 0), current_theme[0]);  // gradient starts at palette [0]
    }
    {
        // a child at (0, 30) of the window sees the picture from its own origin
        Canvas c(20, 20);
        // Local y 5 is window y 35, inside the picture's 20 to 60; with the offset of 50 below,
        // local y 15 is window y 65, under it.
        draw_background(c.dc, background_bitmap, true, area, 0, 30, 0, 0, true, false);
        EXPECT_TRUE(reddish(c.at(10, 5)));
        draw_background(c.dc, background_bitmap, true, area, 0, 50, 0, 0, true, false);
        EXPECT_FALSE(reddish(c.at(10, 15)));
    }
    {
        // during a splitter drag only the gradient shows
        Canvas c(80, 80);
        draw_background(c.dc, background_bitmap, true, area, 0, 0, 0, 0, true, true);
        EXPECT_FALSE(reddish(c.at(40, 40)));
    }
}

TEST_F(BackgroundPictureFile, IconPainterDrawsInsideItsBoxOnly) {
    Canvas c(40, 40);
    RECT all{0, 0, 40, 40};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(c.dc, &all, white);
    // The box is 16 px high, so the shaft lies at 10 + 0.56 * 16, about y 19, the row probed next.
    paint_icon(c.dc, RECT{10, 10, 26, 26}, 24, RGB(255, 0, 0), false);  // reply arrow: shaft at y 0.56
    EXPECT_TRUE(reddish(c.at(18, 19)));
    EXPECT_EQ(c.at(5, 5), RGB(255, 255, 255));
    EXPECT_EQ(c.at(30, 30), RGB(255, 255, 255));
    FillRect(c.dc, &all, white);
    paint_icon(c.dc, RECT{10, 10, 26, 26}, 9, RGB(255, 0, 0), false);  // no strokes of its own
    // A box only 3 px wide is too narrow for the arrow: nothing is painted, as the scan below
    // confirms.
    paint_icon(c.dc, RECT{10, 10, 13, 26}, 24, RGB(255, 0, 0), false);
    for (int y = 0; y < 40; y += 3)
        for (int x = 0; x < 40; x += 3) EXPECT_EQ(c.at(x, y), RGB(255, 255, 255)) << x << "," << y;
    DeleteObject(white);
}
