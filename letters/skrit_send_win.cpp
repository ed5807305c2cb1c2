// The Skrit workers' hand-over to the main window.
#include "letters/skrit_send.h"

#include <windows.h>

bool queue_skrit_message(SkritMessageKind kind, void* payload) {
    return letters_main_window && PostMessageW(static_cast<HWND>(letters_main_window), kSkritMessage, kind,
                                               reinterpret_cast<LPARAM>(payload)) != 0;
}
