// A drag of the main window ends when the mouse capture is taken away, as a button-up ends it.
#include "ui/main_window_win.h"

#include "core/state_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(MainWindowDrag, LostCaptureEndsASplitterDragAndASizeMove) {
    FreshStateRoot root;
    HWND w = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, GetModuleHandleW(nullptr),
                             nullptr);
    ASSERT_TRUE(w);
    splitter_dragging = true;
    in_size_move = true;
    // For WM_CAPTURECHANGED, lParam is the window that gains the capture. Here that is w itself,
    // so the drag must go on.
    main_wnd_proc(w, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(w));
    EXPECT_TRUE(splitter_dragging) << "capture taken by the window itself is no loss";
    // A zero lParam means that no window gains the capture, so both flags must clear and the state
    // file must be written.
    main_wnd_proc(w, WM_CAPTURECHANGED, 0, 0);
    EXPECT_FALSE(splitter_dragging);
    EXPECT_FALSE(in_size_move);
    EXPECT_TRUE(std::filesystem::exists(state_file_path())) << "the new list width is saved, as on button-up";

    // The splitter flag is already false here, which shows that a size-move ends without a
    // splitter drag beside it.
    in_size_move = true;
    main_wnd_proc(w, WM_CAPTURECHANGED, 0, 0);
    EXPECT_FALSE(in_size_move) << "a size-move whose capture went away ends too";
    DestroyWindow(w);
}
