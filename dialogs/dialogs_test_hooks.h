// Test hooks of the dialogs: only tests and the code that reads a hook include this file.
#pragma once

// How long a private key stays on the clipboard before it is cleared (when it is still there).
inline unsigned secret_clipboard_ms = 60000;
