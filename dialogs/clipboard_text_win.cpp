/*
 * Hands text to the clipboard in movable global memory and takes a secret off again by timer.
 * put_text opens, empties, fills and closes the clipboard in one go; copy_secret_to_clipboard then
 * records a digest and starts the timer, and clear_secret compares the digest before emptying. The
 * timer id and digest are shared without a lock, so copying and clearing must stay on one thread.
 */
#include "dialogs/clipboard_text_win.h"

#include "dialogs/dialogs_test_hooks.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <cstring>

namespace {

using Digest = std::array<unsigned char, 32>;

UINT_PTR clear_timer = 0;
Digest secret_digest{};

// Covers the characters without the terminator, which matches the length clipboard_holds_secret
// measures.
Digest digest_of(const wchar_t* text, size_t chars) {
    Digest d{};
    unsigned int n = 0;
    EVP_Digest(text, chars * sizeof(wchar_t), d.data(), &n, EVP_sha256(), nullptr);
    return d;
}

HGLOBAL global_copy(const void* data, size_t bytes) {
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!mem) return nullptr;
    void* p = GlobalLock(mem);
    if (!p) {
        GlobalFree(mem);
        return nullptr;
    }
    std::memcpy(p, data, bytes);
    GlobalUnlock(mem);
    return mem;
}

// The clipboard takes the memory on success; otherwise it is wiped and freed here.
bool put(UINT format, const void* data, size_t bytes) {
    HGLOBAL mem = global_copy(data, bytes);
    if (!mem) return false;
    if (SetClipboardData(format, mem)) return true;
    if (void* p = GlobalLock(mem)) {
        OPENSSL_cleanse(p, bytes);
        GlobalUnlock(mem);
    }
    GlobalFree(mem);
    return false;
}

bool put_text(HWND owner, const std::wstring& text, bool secret) {
    if (!OpenClipboard(owner)) return false;
    // Emptying also makes `owner` the clipboard owner, which SetClipboardData needs, so it comes
    // before the first put.
    EmptyClipboard();
    // CF_UNICODETEXT must end in a null: three characters take 4 * 2 = 8 bytes.
    bool ok = put(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    if (ok && secret) {
        const DWORD zero = 0;
        put(RegisterClipboardFormatW(L"ExcludeClipboardContentFromMonitorProcessing"), &zero, sizeof zero);
        put(RegisterClipboardFormatW(L"CanIncludeInClipboardHistory"), &zero, sizeof zero);
        put(RegisterClipboardFormatW(L"CanUploadToCloudClipboard"), &zero, sizeof zero);
    }
    CloseClipboard();
    return ok;
}

// The clipboard still holds the secret put there: its text has the same digest.
bool clipboard_holds_secret() {
    HANDLE h = GetClipboardData(CF_UNICODETEXT);
    if (!h) return false;
    const auto* p = static_cast<const wchar_t*>(GlobalLock(h));
    if (!p) return false;
    // The block may be larger than was asked for, so its size only bounds the search for the
    // terminator.
    size_t max_chars = GlobalSize(h) / sizeof(wchar_t);
    size_t chars = wcsnlen(p, max_chars);
    bool same = digest_of(p, chars) == secret_digest;
    GlobalUnlock(h);
    return same;
}

void CALLBACK clear_secret(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    // KillTimer does not remove a WM_TIMER already queued; one from a replaced timer is ignored
    // here and cannot cut the newer secret's time short.
    if (id != clear_timer) return;
    clear_timer = 0;
    if (OpenClipboard(nullptr)) {
        if (clipboard_holds_secret()) EmptyClipboard();
        CloseClipboard();
    }
    OPENSSL_cleanse(secret_digest.data(), secret_digest.size());
}

}  // namespace

bool copy_text_to_clipboard(HWND owner, const std::wstring& text) { return put_text(owner, text, false); }

bool copy_secret_to_clipboard(HWND owner, const std::wstring& text) {
    if (!put_text(owner, text, true)) return false;
    // A second secret replaces the first one's timer and digest, so its time starts afresh.
    if (clear_timer) KillTimer(nullptr, clear_timer);
    secret_digest = digest_of(text.c_str(), text.size());
    clear_timer = SetTimer(nullptr, 0, secret_clipboard_ms, clear_secret);
    return true;
}
