// Loading the bound wallet into `tw_vorn`: reads its file, opens the TW-REST1 envelope, refuses a
// passphrase-locked file, reads the HD layout (phrase and counters, keys derived) or the legacy
// layout (one stored key), restores the locally-spent guard, and wraps a plain file in the envelope
// the first time it meets one.
// Caller holds wallet_mutex. Runs DPAPI and (for an HD wallet) one PBKDF2 on the calling thread the
// first time; later calls return at once.
#pragma once

// True when a wallet is loaded, after this call or already before it. False, with nothing shown or
// logged, for no bound wallet, a missing or unreadable file, broken JSON, an envelope that does not
// open, a TW-LOCK1 file or a ".seal" file beside it, an invalid phrase, a legacy key that is not 64 characters or yields no
// public key or address, or a value of an unexpected JSON type. A failed load leaves no current key.
bool tw_vorn_load_wallet();
