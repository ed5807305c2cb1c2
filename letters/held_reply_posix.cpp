// The native build has no windows to post to: the thread frees the result itself.
#include "letters/held_reply.h"

bool post_held_reply_result(void*, std::unique_ptr<HeldReplyResult>) { return false; }
