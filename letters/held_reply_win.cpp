// The held reply's hand-over to the main window.
#include "letters/held_reply.h"

#include <windows.h>

bool post_held_reply_result(void* window, HeldReplyResult* result) {
    return PostMessageW(static_cast<HWND>(window), kHeldReplyMessage, 0, reinterpret_cast<LPARAM>(result)) != 0;
}
