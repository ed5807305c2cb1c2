// The native build has no windows to post to: the workers free their results themselves.
#include "letters/skrit_send.h"

bool post_skrit_result(SkritMessageKind, void*) { return false; }
