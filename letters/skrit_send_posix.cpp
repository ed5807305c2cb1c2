// The native build has no windows to post to: the workers free their results themselves.
#include "letters/skrit_send.h"

bool queue_skrit_message(SkritMessageKind, void*) { return false; }
