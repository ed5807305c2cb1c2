#include "wallet/tls_trust.h"

// The native build trusts libcurl's own bundle; there is no system store to read.
std::string system_roots_pem() { return {}; }
