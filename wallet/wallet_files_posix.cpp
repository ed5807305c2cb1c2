// The native build has no DPAPI: envelopes neither open nor get written there, so the sanitizer
// tests cover the plain layouts and the Windows tests cover the envelope.
#include "wallet/wallet_files.h"

bool dpapi_protect(const std::string&, Bytes& blob) {
    blob.clear();
    return false;
}

bool dpapi_unprotect(const Bytes&, std::string& plain) {
    wipe_string(plain);
    return false;
}
