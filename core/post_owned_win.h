// Handing a worker's heap record to a window's thread with one of the messages of
// core/worker_messages.h. Once posted the record belongs to the receiver, which frees it; when it
// cannot be posted (no window, or the queue refused it) it is freed here with its own deleter, so a
// record is never lost nor freed twice. Any thread.
#pragma once

#include "core/hand_over.h"
#include "core/worker_messages.h"

#include <windows.h>

#include <memory>

static_assert(kAppMessage == WM_APP);

template <class T, class Free>
bool post_owned(HWND window, UINT message, std::unique_ptr<T, Free> record, WPARAM wparam = 0) {
    return hand_over(std::move(record), [&](void* raw) {
        return window && PostMessageW(window, message, wparam, reinterpret_cast<LPARAM>(raw)) != 0;
    });
}
