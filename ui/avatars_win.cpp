// The avatar cache of the letter rows: requests from the row painter, one detached worker per
// paymail, and the decoding of the answers into GDI+ bitmaps.
#include "ui/identity_strip_win.h"

#include "core/detached_thread.h"
#include "core/post_owned_win.h"
#include "paymail/avatar_fetch.h"
#include "ui/avatar_lookup.h"
#include "ui/gdiplus_win.h"
#include "ui/main_window_win.h"
#include "ui/theme_win.h"

#include <objidl.h>

#include <vector>

namespace {

std::vector<AvatarEntry> avatar_cache;
constexpr int kMostPending = 4;

void avatar_fetch_thread(std::string address) {
    post_owned(main_window, kAvatarMessage,
               PaymailReplyPtr(new PaymailReply{address, fetch_avatar_bytes(address)}, free_avatar_result));
}

Gdiplus::Bitmap* decode_picture(const std::string& bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!block) return nullptr;
    if (void* p = GlobalLock(block)) {
        memcpy(p, bytes.data(), bytes.size());
        GlobalUnlock(block);
    }
    IStream* stream = nullptr;
    if (CreateStreamOnHGlobal(block, TRUE, &stream) != S_OK) {
        GlobalFree(block);
        return nullptr;
    }
    auto* bitmap = Gdiplus::Bitmap::FromStream(stream);
    stream->Release();
    if (bitmap && bitmap->GetLastStatus() == Gdiplus::Ok) return bitmap;
    delete bitmap;
    return nullptr;
}

}  // namespace

void request_avatar(const std::string& address) {
    const std::string a = avatar_request_address(address);
    if (a.empty() || !main_window) return;
    int pending = 0;
    for (const AvatarEntry& e : avatar_cache) {
        if (e.address == a) return;
        if (e.state == 1) ++pending;
    }
    if (pending >= kMostPending) return;
    avatar_cache.push_back({a, 1, nullptr});
    // the row painter calls this: no exception may leave it; without a worker the row keeps its initial
    if (!start_detached_thread(avatar_fetch_thread, a)) avatar_cache.back().state = 2;
}

void on_avatar_result(LPARAM lp) {
    auto* payload = reinterpret_cast<PaymailReply*>(lp);
    if (!payload) return;
    AvatarEntry* entry = nullptr;
    for (AvatarEntry& e : avatar_cache)
        if (e.address == payload->paymail) entry = &e;
    if (!entry) {
        avatar_cache.push_back({payload->paymail, 2, nullptr});
        entry = &avatar_cache.back();
    }
    // The worker passes only picture signatures within the size cap; GDI+ decides the rest.
    Gdiplus::Bitmap* picture = payload->value.empty() ? nullptr : decode_picture(payload->value);
    delete entry->picture;
    entry->picture = picture;
    entry->state = picture ? 3 : 2;
    free_avatar_result(payload);
    if (HWND list = GetDlgItem(main_window, kLetterListId)) InvalidateRect(list, nullptr, FALSE);
}

Gdiplus::Bitmap* avatar_picture(const std::string& address) {
    for (const AvatarEntry& e : avatar_cache)
        if (e.address == address) return e.state == 3 ? e.picture : nullptr;
    return nullptr;
}
