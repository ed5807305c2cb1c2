// The held reply's hand-over to the main window.
#include "letters/held_reply.h"

#include "core/post_owned_win.h"

bool post_held_reply_result(void* window, std::unique_ptr<HeldReplyResult> result) {
    return post_owned(static_cast<HWND>(window), kHeldReplyMessage, std::move(result));
}
