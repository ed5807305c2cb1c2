/*
 * Runs two popups: one shows the wallet's two addresses, the other shows the private key of one of
 * them as text and QR code. The key buttons of the first call open_key_window, which asks the
 * wallet for the key and hangs a heap KeyWindowData on the new window. Painting and copying read
 * the key and picture from there, and WM_DESTROY wipes and frees them. Each window's global handle
 * tells whether it is open, so a second request refills the addresses window but replaces the key
 * window.
 */
#include "dialogs/key_windows_win.h"

#include "core/text_helpers.h"
#include "core/wipe.h"
#include "dialogs/clipboard_text_win.h"
#include "dialogs/popup_kit_win.h"
#include "dialogs/qr_picture.h"
#include "ui/controls_win.h"
#include "ui/status_line_win.h"
#include "ui/theme_win.h"
#include "ui/ui_globals.h"
#include "ui/wallet_jobs.h"
#include "ui/window_geometry.h"
#include "wallet/session_ops.h"

#include <openssl/crypto.h>
#include <qrcodegen.hpp>

#include <cstring>
#include <vector>

namespace {

constexpr int kSpend = 2132, kReceive = 2133, kCopySpend = 2134, kCopyReceive = 2135, kClose = 2136,
              kSpendKey = 2151, kReceiveKey = 2152;
constexpr int kKeyText = 2153, kKeyCopy = 2154, kKeyClose = 2155;
constexpr char kConnectFirst[] = "Connect Vorn first.";

// Owned by the key window through GWLP_USERDATA from open_key_window until destroy_key_window.
// `qr` stays null when no code could be made; the window then works with the text alone.
struct KeyWindowData {
    std::string key;
    HBITMAP qr = nullptr;
};

void copy_address(HWND w, int field) {
    std::wstring text = from_utf8(dialog_text(w, field));
    // The field may hold kConnectFirst instead of an address. That sentence has 19 characters and
    // starts with "C", so it fails both tests and never reaches the clipboard. The length test
    // comes first, so text[0] is read only from a filled string.
    if (text.size() <= 25 || text[0] != L'1') return;
    if (copy_text_to_clipboard(main_window, text)) set_status("Copied.");
}

LRESULT CALLBACK addresses_wnd_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    if (msg == WM_COMMAND) {
        switch (LOWORD(wp)) {
        case kCopySpend:
            copy_address(w, kSpend);
            return 0;
        case kCopyReceive:
            copy_address(w, kReceive);
            return 0;
        case kSpendKey:
            open_key_window(w, 0, L"Spend address");
            return 0;
        case kReceiveKey:
            open_key_window(w, 1, L"Receiving address");
            return 0;
        case kClose:
            DestroyWindow(w);
            return 0;
        }
        // Other commands, such as the edit fields' own notifications, end here and do not reach
        // popup_conventions.
        return 0;
    }
    if (popup_conventions(w, msg, wp, lp, &addresses_window, 0, &result)) return result;
    return DefWindowProcW(w, msg, wp, lp);
}

// Null until open_key_window has stored the pointer and again after destroy_key_window has reset
// it, so each caller tests the result.
KeyWindowData* key_data(HWND w) { return reinterpret_cast<KeyWindowData*>(GetWindowLongPtrW(w, GWLP_USERDATA)); }

void copy_key(HWND w) {
    KeyWindowData* d = key_data(w);
    if (!d) return;
    std::wstring text = from_utf8(d->key);
    if (!text.empty() && copy_secret_to_clipboard(w, text)) set_status("Copied.");
    // Runs whether or not the copy succeeded, so the wide copy of the key does not outlive this
    // call.
    wipe(text);
}

void paint_key_window(HWND w) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT client;
    GetClientRect(w, &client);
    paint_window_header(dc, client, L"Private key", dpi_scale(48));
    KeyWindowData* d = key_data(w);
    BITMAP bm{};
    // Without a picture only the header is painted. The bitmap was already made in device pixels,
    // so its own width and height are used unscaled; only its position goes through dpi_scale.
    if (d && d->qr && GetObjectW(d->qr, sizeof bm, &bm)) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, d->qr);
        BitBlt(dc, dpi_scale(18), dpi_scale(250), bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
        // The bitmap must leave the memory DC before the DC goes: GDI does not delete a bitmap
        // that is still selected, and destroy_key_window deletes this one later.
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    EndPaint(w, &ps);
}

void destroy_key_window(HWND w) {
    // The field's copy of the key goes first; the edit control's own buffer is overwritten too.
    if (HWND edit = GetDlgItem(w, kKeyText)) {
        int n = GetWindowTextLengthW(edit);
        if (n > 0) SetWindowTextW(edit, std::wstring(static_cast<size_t>(n), L' ').c_str());
        SetWindowTextW(edit, L"");
    }
    if (KeyWindowData* d = key_data(w)) {
        // The bytes are overwritten before clear(), which only resets the length and may leave the
        // characters in memory that `delete` then gives back.
        if (!d->key.empty()) OPENSSL_cleanse(d->key.data(), d->key.size());
        d->key.clear();
        if (d->qr) DeleteObject(d->qr);
        delete d;
    }
    // Messages can still arrive after WM_DESTROY; with the pointer at 0 key_data answers null
    // instead of freed memory.
    SetWindowLongPtrW(w, GWLP_USERDATA, 0);
    // WM_DESTROY returns before popup_conventions is reached, so the handle has to be reset here.
    // The comparison keeps a handle that already names another window.
    if (key_window == w) key_window = nullptr;
}

LRESULT CALLBACK key_wnd_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    switch (msg) {
    case WM_PAINT:
        paint_key_window(w);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wp) == kKeyCopy) copy_key(w);
        // IDCANCEL is the command that Windows' dialog key handling sends for Esc; it closes the
        // window like the Close button.
        if (LOWORD(wp) == kKeyClose || LOWORD(wp) == IDCANCEL) DestroyWindow(w);
        return 0;
    case WM_DESTROY:
        destroy_key_window(w);
        return 0;
    case WM_CTLCOLORBTN:
        return DefWindowProcW(w, msg, wp, lp);
    }
    if (popup_conventions(w, msg, wp, lp, &key_window, 0, &result)) return result;
    return DefWindowProcW(w, msg, wp, lp);
}

// Takes unscaled layout units and scales them itself, unlike make_button and make_label, whose
// callers scale first. Passing s(...) values here would scale twice.
void make_read_only_edit(HWND w, int id, int x, int y, int cw, int ch) {
    make_edit(w, id, ES_READONLY, dpi_scale(x), dpi_scale(y), dpi_scale(cw), dpi_scale(ch));
}

// The key into its field through a wide copy that is wiped again.
void show_key_text(HWND w, const std::string& key) {
    std::wstring text = from_utf8(key);
    SetDlgItemTextW(w, kKeyText, text.c_str());
    wipe(text);
}

}  // namespace

HBITMAP make_qr_bitmap(const std::string& text) {
    if (text.empty()) return nullptr;
    std::vector<bool> dark;
    int size = 0;
    // encodeText throws when the text is too long for a QR code. That, or a failed allocation,
    // ends as a null bitmap, which the key window accepts.
    try {
        qrcodegen::QrCode code = qrcodegen::QrCode::encodeText(text.c_str(), qrcodegen::QrCode::Ecc::MEDIUM);
        size = code.getSize();
        dark.resize(static_cast<size_t>(size) * static_cast<size_t>(size));
        // The modules are stored row by row, while getModule takes the column first. In a code of
        // 33 modules a side, row 2, column 5 lands at 2 * 33 + 5 = 71.
        for (int r = 0; r < size; ++r)
            for (int c = 0; c < size; ++c) dark[static_cast<size_t>(r) * size + c] = code.getModule(c, r);
    } catch (...) {
        return nullptr;
    }
    const int m = qr_module_px(ui_dpi);
    std::vector<uint32_t> pixels = qr_pixels(dark, size, m);
    if (pixels.empty()) return nullptr;
    const int n = qr_picture_side(size, m);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = n;
    // The negative height makes the first row of `pixels` the top one. At 32 bits a pixel the rows
    // need no padding, so one memcpy fills the bitmap.
    bi.bmiHeader.biHeight = -n;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bmp || !bits) {
        if (bmp) DeleteObject(bmp);
        return nullptr;
    }
    // The length comes from `pixels`, the room from `n`: qr_pixels must not give more than n * n
    // entries, or the copy would run past the bitmap. The memory behind `bits` belongs to the
    // bitmap and goes with it.
    std::memcpy(bits, pixels.data(), pixels.size() * sizeof(uint32_t));
    return bmp;
}

void fill_addresses_window() {
    HWND w = addresses_window;
    if (!w) return;
    std::string spend, receive;
    if (tw_vorn_is_ready()) {
        // A filled spend_address wins over asking the wallet; the receiving address is asked for
        // each time. If the wallet is not ready, or gives no address, the text stays empty and
        // kConnectFirst is shown in its place.
        spend = spend_address.empty() ? tw_vorn_app_address(0) : spend_address;
        receive = tw_vorn_app_address(1);
    }
    set_dialog_text(w, kSpend, spend.empty() ? kConnectFirst : spend);
    set_dialog_text(w, kReceive, receive.empty() ? kConnectFirst : receive);
}

void open_addresses_window(HWND owner) {
    bool created = false;
    HWND w = open_popup(&addresses_window, L"PennartAddr", addresses_wnd_proc, L"Addresses", owner, &created);
    if (!w) return;
    // An open window already has its controls; going on would create them a second time.
    if (!created) {
        fill_addresses_window();
        return;
    }
    SetWindowPos(w, nullptr, 0, 0, dpi_scale(560), dpi_scale(420), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    auto s = dpi_scale;
    make_label(w, L"Spend Address", s(18), s(56), s(500), 0, 0);
    make_read_only_edit(w, kSpend, 18, 84, 360, 24);
    make_button(w, kCopySpend, L"Copy", s(390), s(80), s(90), s(32));
    make_button(w, kSpendKey, L"Show WIF", s(18), s(124), s(140), s(32));
    make_label(w, L"Toll payments land here.", s(18), s(164), s(500), 0, 0);
    make_label(w, L"Your toll spending also comes from here.", s(18), s(190), s(500), 0, 0);
    make_label(w, L"Receiving Address", s(18), s(226), s(500), 0, 0);
    make_read_only_edit(w, kReceive, 18, 254, 360, 24);
    make_button(w, kCopyReceive, L"Copy", s(390), s(250), s(90), s(32));
    make_button(w, kReceiveKey, L"Show WIF", s(18), s(294), s(140), s(32));
    make_label(w, L"Paymail letters arrive here.", s(18), s(334), s(500), 0, 0);
    make_button(w, kClose, L"Close", s(18), s(374), s(120), s(32));
    // Comes after the controls, since it writes into fields that must exist by then.
    fill_addresses_window();
    show_popup(w, s(500), s(418));
}

void open_key_window(HWND owner, int index, const std::wstring& title) {
    if (!tw_vorn_is_ready()) {
        set_status(kConnectFirst);
        return;
    }
    // The key is fetched before the open key window is touched, so a refused request leaves that
    // window as it was.
    std::string key = tw_vorn_export_app_key(index);
    if (key.empty()) {
        set_status("That address has no key in this Vorn.");
        return;
    }
    // DestroyWindow runs destroy_key_window before it returns. The old key is wiped and key_window
    // is null by then, so open_popup makes a new window instead of handing back the old one.
    if (key_window) DestroyWindow(key_window);
    bool created = false;
    HWND w = open_popup(&key_window, L"PennartWif", key_wnd_proc, title, owner, &created);
    // No window has taken the key yet, so it is wiped here. A window that was not newly created is
    // refused too, as it would already have its controls and data.
    if (!w || !created) {
        OPENSSL_cleanse(key.data(), key.size());
        return;
    }
    RECT o{0, 0, 0, 0};
    if (owner) GetWindowRect(owner, &o);
    SetWindowPos(w, nullptr, o.left + dpi_scale(40), o.top + dpi_scale(40), dpi_scale(460), dpi_scale(640),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    auto* data = new KeyWindowData;
    data->key = std::move(key);
    OPENSSL_cleanse(key.data(), key.size());
    data->qr = make_qr_bitmap(data->key);
    // From here the window owns `data`, and destroy_key_window is what frees it. The pointer is in
    // place before the window is shown, so painting finds the picture.
    SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data));
    auto s = dpi_scale;
    make_label(w, L"This key spends this address.", s(18), s(56), s(400), 0, 0);
    make_label(w, L"Anyone who scans it can take the coins.", s(18), s(80), s(400), 0, 0);
    make_read_only_edit(w, kKeyText, 18, 112, 400, 24);
    make_button(w, kKeyCopy, L"Copy", s(18), s(148), s(120), s(32));
    make_button(w, kKeyClose, L"Close", s(150), s(148), s(120), s(32));
    show_key_text(w, data->key);
    show_popup(w, s(440), s(560));
}
